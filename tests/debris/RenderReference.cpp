/*
 * Recomputes, in double precision on the CPU, what the debris layer's GLSL-style shader draws, so
 * tests can check single pixels against it. materials() builds the render table once;
 * atlasReference fills the per-piece atlas tiles, and reachOf and floorShadowReference reuse parts
 * of the pixel path. renderReference drives the main path. Per piece it projects the piece, adds
 * its contact shadow, culls by reach and builds a shape mask and colour. It then lights the colour
 * and composites it into front or back layers with the emitted glow. A Decisions object records
 * every comparison that lands within a tolerance, so callers can skip pixels whose result could
 * flip under float rounding.
 */
#include "RenderReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace orin::debristest {

// Built once on first call by the static lambda; every call returns the same vector, whose rows
// follow kDebrisMaterials index by index.
const std::vector<Material>& materials() {
    // The render fields of the rows the layer itself uses.
    static const std::vector<Material> rows = [] {
        // Paired with kDebrisMaterials by index, so this order must match that table's rows.
        const char* const names[kDebrisMaterialCount] = {"Fragment", "Solid",  "LeafPaper", "Water",    "Viscous",
                                                         "GasFire",  "Light", "Sparks",    "SandDust", "Digital"};
        std::vector<Material> list;
        for (int row = 0; row < kDebrisMaterialCount; ++row) {
            const DebrisMaterial& d = kDebrisMaterials[row];
            list.push_back({names[row], d.mLife, d.mStretch, d.mExpand, d.mTwinkle, d.mAdditive, d.mQuant, d.mFlutA,
                            d.mFlutW, d.mShape});
        }
        return list;
    }();
    return rows;
}

// Linear search by exact strcmp; the first match wins, and an unknown name throws invalid_argument
// carrying the name.
const Material& material(const char* name) {
    for (const Material& m : materials())
        if (std::strcmp(m.name, name) == 0) return m;
    throw std::invalid_argument(std::string("no material ") + name);
}

namespace {

struct V2 {
    double x, y;
};
struct V3 {
    double x, y, z;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, double s) { return {a.x * s, a.y * s}; }
V2 operator/(V2 a, double s) { return {a.x / s, a.y / s}; }
double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
double length(V2 a) { return std::sqrt(dot(a, a)); }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
V3 operator+(V3 a, double s) { return {a.x + s, a.y + s, a.z + s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 normalize(V3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }
// Linear blend: t = 0 gives a, t = 1 gives b.
V3 mix(V3 a, V3 b, double t) { return a * (1.0 - t) + b * t; }
V3 minimum(V3 a, double s) { return {std::min(a.x, s), std::min(a.y, s), std::min(a.z, s)}; }
// GLSL reflect(I, N) = I - 2 dot(N, I) N.
V3 reflect(V3 i, V3 n) { return i + n * (-2.0 * dot(n, i)); }

struct Rgba {
    V3 rgb;
    double a;
};
Rgba rgba(const Colour& c) { return {{c[0], c[1], c[2]}, c[3]}; }
Rgba operator*(Rgba c, double s) { return {c.rgb * s, c.a * s}; }
Rgba operator+(Rgba a, Rgba b) { return {a.rgb + b.rgb, a.a + b.a}; }

// Hermite ramp, clamped outside the edges; e0 = 0, e1 = 0.5, x = 0.25 gives t = 0.5 and a result
// of 0.5.
double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
// Always in [0, 1), also for negatives: fract(-0.25) = 0.75.
double fract(double x) { return x - std::floor(x); }
double mix(double a, double b, double t) { return a * (1.0 - t) + b * t; }
// GLSL mod.
double glslMod(double x, double y) { return x - y * std::floor(x / y); }

// Un-premultiplies colour; at alpha 0.001 or below it returns dflt rather than dividing by a
// near-zero alpha.
V3 unpm(const Rgba& c, V3 dflt) { return c.a > 0.001 ? c.rgb * (1.0 / c.a) : dflt; }
// Gives 0 at the origin instead of relying on atan2(0, 0).
double satan(double y, double x) { return std::abs(x) + std::abs(y) < 1e-20 ? 0.0 : std::atan2(y, x); }

constexpr double kDcam = 2.0;
constexpr V3 kLk{-0.4472, 0.6202, 0.6202};

// Collects whether any decision was too close to call.
struct Decisions {
    // Sticky: once set by any check it stays set for the whole pixel.
    bool fragile = false;
    // a < b, fragile when |a - b| < eps.
    bool less(double a, double b, double eps) {
        // The tolerance only raises the flag; the answer is always the plain strict comparison.
        if (std::abs(a - b) < eps) fragile = true;
        return a < b;
    }
    // fract(x) of a float product: fragile near the wrap.
    double fractNearWrap(double x, double eps) {
        const double f = fract(x);
        // Flags values whose fractional part sits within eps of 0 or 1, where floor() of the
        // product could jump by one.
        if (f < eps || f > 1.0 - eps) fragile = true;
        return f;
    }
};

// What the projection of step 3.1 to 3.3 gives.
struct Projected {
    double persp;
    V2 cp, vP;
    double spd, sz0, ext;
};

// s0 holds uv position and velocity, s2[0] size and s3[0] depth. persp = 2 / max(2 + z, 0.35), so
// z = 0 gives 1 and z = -1 gives 2.
Projected project(const Piece& p, const RenderUniforms& u) {
    const Material& mat = u.material;
    const double aspect = u.aspect;
    const V2 C{aspect * 0.5, 0.5};
    Projected r{};
    // The 0.35 floor keeps the divisor positive near the camera: z = -1.8 gives 2 / 0.35 ≈ 5.71
    // instead of 10.
    r.persp = kDcam / std::max(kDcam + p.s3[0], 0.35);
    // x is scaled by aspect so distances are isotropic, then scaled about the centre C. Aspect 2,
    // s0 = (0.75, 0.5), persp 2 gives (1.5, 0.5) - (1, 0.5), doubled, so cp = (2, 0.5).
    r.cp = C + (V2{p.s0[0] * aspect, p.s0[1]} - C) * r.persp;
    r.vP = V2{p.s0[2] * aspect, p.s0[3]} * r.persp;
    r.spd = length(r.vP);
    r.sz0 = p.s2[0] * r.persp;
    // Conservative radius covering stretch, expansion, flutter and the motion smear over lastDt;
    // the reach test skips pieces that cannot touch the pixel.
    r.ext = r.sz0 * (1.0 + mat.mStretch * r.spd * 8.0) * (1.0 + mat.mExpand) * 1.7 + mat.mFlutA * 0.2 +
            r.spd * u.lastDt * 1.5;
    return r;
}

}  // namespace

// Clamp-to-edge lookup in a row-major RGBA8 image, 4 bytes per texel, scaled to 0..1.
Colour Texture8::texel(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    return {bytes[i] / 255.0, bytes[i + 1] / 255.0, bytes[i + 2] / 255.0, bytes[i + 3] / 255.0};
}

Colour Texture8::linear(double u, double v) const {
    // The -0.5 puts sample points on texel centres: u = 0 gives x = -0.5, so x0 = -1 and ax = 0.5,
    // and edge clamping blends texel 0 with itself.
    const double x = u * width - 0.5, y = v * height - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double ax = x - x0, ay = y - y0;
    Colour out{};
    const Colour c00 = texel(x0, y0), c10 = texel(x0 + 1, y0), c01 = texel(x0, y0 + 1), c11 = texel(x0 + 1, y0 + 1);
    for (int c = 0; c < 4; ++c)
        out[c] = (c00[c] * (1 - ax) + c10[c] * ax) * (1 - ay) + (c01[c] * (1 - ax) + c11[c] * ax) * ay;
    return out;
}

// Computed in float, not double, so its rounding follows single precision; the result lies in [0,
// 1).
float h21(float a, float b) {
    float px = a * 123.34f, py = b * 456.21f;
    px = px - std::floor(px);
    py = py - std::floor(py);
    const float qx = px + 45.32f, qy = py + 45.32f;
    const float s = px * qx + py * qy;
    px = px + s;
    py = py + s;
    const float prod = px * py;
    return prod - std::floor(prod);
}

Colour atlasReference(const Pieces& pieces, float aspect, const Texture8& picture, const Texture8& previousAtlas,
                      int x, int y) {
    // The atlas has 12 tiles per row, each kTile pixels square; tile (tx, ty) belongs to piece ty
    // * 12 + tx.
    const int tx = x / kTile, ty = y / kTile;
    const Piece& p = pieces[std::size_t(ty * 12 + tx)];
    // Pieces with s2[2] below 0.5 keep the texel already in the previous atlas.
    if (p.s2[2] < 0.5f) return previousAtlas.texel(x, y);
    // Tile-pixel centres mapped to -1..1; in a 4-pixel tile, column 0 gives -0.75 and column 3
    // gives 0.75.
    const double lx = ((x % kTile) + 0.5) / kTile * 2.0 - 1.0;
    const double ly = ((y % kTile) + 0.5) / kTile * 2.0 - 1.0;
    // Samples the picture within s2[0] of the piece centre; x is divided by aspect so the tile
    // covers a square in aspect-corrected space.
    return picture.linear(p.s0[0] + lx * p.s2[0] / aspect, p.s0[1] + ly * p.s2[0]);
}

Reach reachOf(const Piece& piece, const RenderUniforms& uniforms) {
    const Projected r = project(piece, uniforms);
    return {r.cp.x, r.cp.y, r.ext};
}

// Same contact shadow as inside renderReference but without tolerance tracking; with onlyInTheBand
// false it is evaluated at every uvy, not just below 0.08.
double floorShadowReference(const Pieces& pieces, const RenderUniforms& u, double uvx, double uvy,
                            bool onlyInTheBand) {
    const V2 P{uvx * u.aspect, uvy};
    double shadow = 0.0;
    for (const Piece& p : pieces) {
        const Projected r = project(p, u);
        const double hgt = p.s0[1] - 0.03;
        if (hgt < 0.2 && (uvy < 0.08 || !onlyInTheBand)) {
            // The vertical offset from the floor line at 0.03 is multiplied by 5, flattening the
            // shadow into a wide ellipse.
            const V2 sp{P.x - r.cp.x, (P.y - 0.03) * 5.0};
            // Strongest piece wins, not a sum. The height falloff exp(-12 h) gives about 0.30 at h
            // = 0.1, the peak is 0.5, and dead pieces (life below 0.001) cast none.
            shadow = std::max(shadow, std::exp(-dot(sp, sp) / std::max(r.sz0 * r.sz0 * 2.0, 0.000001)) *
                                          std::exp(-std::max(hgt, 0.0) * 12.0) * (p.s1[0] >= 0.001f ? 1.0 : 0.0) *
                                          0.5);
        }
    }
    return shadow;
}

ReferencePixel renderReference(const Pieces& pieces, const RenderUniforms& u, const Texture8& picture,
                               const Texture8& atlasTexture, double uvx, double uvy) {
    const Material& mat = u.material;
    const double aspect = u.aspect;
    Decisions d;

    const Rgba f = rgba(picture.linear(uvx, uvy));
    const V2 P{uvx * aspect, uvy};
    Rgba front{{0, 0, 0}, 0}, back{{0, 0, 0}, 0};
    double floorShadow = 0.0;
    V3 glowF{0, 0, 0}, glowB{0, 0, 0};
    const int shape = mat.mShape;
    const bool shiny = shape == 1 || shape == 3 || shape == 8;
    // Contact shadows are drawn only in the bottom 0.08 of the picture.
    const bool inBand = d.less(uvy, 0.08, 1e-6);

    for (int i = 0; i < kPieces; ++i) {
        const Piece& p = pieces[std::size_t(i)];
        // Maps tile-local t in 0..1 into piece i's tile of the 12 by 8 atlas.
        auto atlas = [&](V2 t) {
            return rgba(atlasTexture.linear((i % 12 + t.x) / 12.0, (i / 12 + t.y) / 8.0));
        };
        // Projection and reach.
        const Projected r = project(p, u);
        const V2 cp = r.cp, vP = r.vP;
        const double spd = r.spd, sz0 = r.sz0, ext = r.ext, persp = r.persp;
        const V2 dp0 = P - cp;
        // Contact shadow, before the reach test.
        const double hgt = p.s0[1] - 0.03;
        // Runs before the reach cull, because a piece's shadow on the floor can fall outside its
        // own reach.
        if (d.less(hgt, 0.2, 1e-6) && inBand) {
            const V2 sp{P.x - cp.x, (P.y - 0.03) * 5.0};
            const double alive = d.less(p.s1[0], 0.001, 1e-7) ? 0.0 : 1.0;
            floorShadow = std::max(floorShadow, std::exp(-dot(sp, sp) / std::max(sz0 * sz0 * 2.0, 0.000001)) *
                                                    std::exp(-std::max(hgt, 0.0) * 12.0) * alive * 0.5);
        }
        // The tolerance scales with ext squared, so near-edge pixels are flagged equally for large
        // and small pieces.
        if (!d.less(dot(dp0, dp0), ext * ext, 1e-4 * ext * ext + 1e-9)) continue;
        const double life = p.s1[0];
        if (life <= 0.0) continue;
        // Age, end-of-life blur and size.
        const double age = (1.0 - life) * mat.mLife;
        const double ph = p.s2[1];
        // endB is 0 while life is 0.5 or more and reaches 1 at life 0; life 0.25 gives endB 0.5,
        // and the size swells by up to 35%.
        const double endB = 1.0 - smoothstep(0.0, 0.5, life);
        const double sz = sz0 * (1.0 + mat.mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);
        // Flutter.
        V2 dp = dp0 - V2{mat.mFlutA / std::max<double>(mat.mFlutW, 0.001) * std::sin(mat.mFlutW * age + ph), 0.0} *
                          persp;
        // Motion blur.
        const double blurLen = spd * u.lastDt * 0.5 / std::max(sz, 0.0001);
        if (spd > 0.0001 && shape != 3 && shape != 6) {
            const V2 e = vP / spd;
            // Scales the component of dp along the motion by 1 / (1 + blurLen); blurLen 1 halves
            // it, stretching the shape along its path. Shapes 3 and 6 stretch in their own frames
            // instead.
            dp = dp - e * (dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen)));
        }
        // Pixel snap.
        if (mat.mQuant > 0.5f) {
            const double q = std::max(sz, 0.004);
            const double gx = cp.x / q, gy = cp.y / q;
            d.fractNearWrap(gx, 1e-4);
            d.fractNearWrap(gy, 1e-4);
            // Rebuilt from P, so snapped materials drop the flutter and blur offsets. Cell size q
            // = 0.01 and cp.x = 0.0234 give gx = 2.34 and a cell centre of 0.025.
            dp = P - V2{(std::floor(gx) + 0.5) * q, (std::floor(gy) + 0.5) * q};
        }
        // Orientation.
        const double ang = p.s1[2] + (mat.mFlutW > 0.f ? 0.7 * std::sin(mat.mFlutW * age + ph * 1.3) : 0.0);
        const double tilt = p.s3[2] + (mat.mFlutW > 0.f ? 0.9 * std::sin(mat.mFlutW * 0.7 * age + ph) : 0.0);
        const double ct = std::cos(tilt);
        // Foreshortening floor: an edge-on piece still keeps 20% of its width, 38% for leaves.
        const double fore = std::max(std::abs(ct), shape == 2 ? 0.38 : 0.2);
        // Local coordinates.
        const double ca = std::cos(ang), sa = std::sin(ang);
        const V2 l = V2{ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y} / sz;
        const V2 lf{l.x / fore, l.y};
        // Lighting inputs, for every piece.
        const V3 n = normalize(V3{ca * std::sin(tilt), sa * std::sin(tilt), ct});
        // Two-sided diffuse; faces turned away (cos tilt below 0) are further darkened to 62%.
        const double dif = std::abs(dot(n, kLk));
        const double backside = d.less(ct, 0.0, 1e-5) ? 0.62 : 1.0;
        const Rgba envS = rgba(picture.linear(uvx + 0.05 / aspect, uvy)) +
                          rgba(picture.linear(uvx - 0.05 / aspect, uvy)) +
                          rgba(picture.linear(uvx, uvy + 0.05)) + rgba(picture.linear(uvx, uvy - 0.05));
        // Ambient colour from four picture taps 0.05 away, un-premultiplied and weighted by their
        // mean coverage plus 0.15, capped at 1.
        const V3 env = unpm(envS * 0.25, {0, 0, 0}) * std::min(envS.a * 0.25 + 0.15, 1.0);
        // Shape.
        double m = 0.0, emissive = 0.0, thick = 0.0;
        Rgba c{{0, 0, 0}, 0};
        // Clamped to 0.02..0.98 so bilinear taps stay inside the piece's own atlas tile.
        const V2 tuv{std::clamp(lf.x * 0.5 + 0.5, 0.02, 0.98), std::clamp(lf.y * 0.5 + 0.5, 0.02, 0.98)};
        const V2 ctr{0.5, 0.5};
        switch (shape) {
            case 0: {
                // Irregular outline: the base radius 0.72 wobbles by up to ±0.22 through two sine
                // harmonics seeded by ph, with a 0.06 soft edge and a darker rim.
                const double th = satan(lf.y, lf.x);
                const double rr = 0.72 + 0.14 * std::sin(3 * th + ph) + 0.08 * std::sin(5 * th + 1.7 * ph);
                const double rad = length(lf);
                m = 1 - smoothstep(rr - 0.06, rr, rad);
                thick = smoothstep(rr - 0.12 - (1 - fore) * 0.25, rr - 0.04, rad) * 0.35;
                c = atlas(tuv);
                break;
            }
            case 1: {
                // Side count from ph: ph = 1 gives fract(0.37) * 3 = 1.11, so nn = 4; the next
                // line flags values near the 3/4/5 boundaries.
                const double nn = 3 + std::floor(d.fractNearWrap(ph * 0.37, 1e-4) * 3);
                d.fractNearWrap(fract(ph * 0.37) * 3, 1e-3);
                const double th = satan(lf.y, lf.x) + ph;
                // Distance to the edge of a regular nn-gon of circumradius 1, at angle th: 1 at
                // the corners, cos(pi / nn) at the middle of each side.
                const double rp = std::cos(3.14159 / nn) / std::cos(glslMod(th, 6.28318 / nn) - 3.14159 / nn);
                const double rad = length(lf);
                m = 1 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, rad);
                thick = smoothstep(0.82 * rp - 0.1 - (1 - fore) * 0.35, 0.82 * rp - 0.02, rad);
                c = atlas(tuv);
                c.rgb = c.rgb + V3{1, 1, 1} * (0.3 * thick * c.a);
                break;
            }
            case 2: {
                // Leaf half-width 0.42 at the middle, narrowing to 0 at |y| = 1; the mask is cut
                // off beyond that, and a thin midrib highlight sits at x = 0.
                const double w = 0.42 * std::pow(std::max(1 - lf.y * lf.y, 0.0), 0.7);
                m = (1 - smoothstep(w - 0.05, w, std::abs(lf.x))) * (d.less(1.0, std::abs(lf.y), 1e-4) ? 0.0 : 1.0);
                thick = smoothstep(w - 0.1, w - 0.02, std::abs(lf.x)) * 0.25;
                c = atlas(tuv);
                c.rgb = c.rgb * (0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x));
                c.rgb = c.rgb + V3{0.12, 0.14, 0.05} * (std::exp(-lf.x * lf.x * 90) * c.a);
                break;
            }
            case 3: {
                // Drop frame aligned with the velocity, defaulting to (0, -1) when still; q.x is
                // compressed by the stretch, and nd is a sphere normal for the Fresnel and glint
                // terms.
                const V2 e = spd > 0.0001 ? vP / spd : V2{0, -1};
                V2 q = V2{dot(dp, e), e.x * dp.y - e.y * dp.x} / sz;
                q.x = q.x / (1 + mat.mStretch * spd * 8 + blurLen);
                const double rad = length(q);
                m = 1 - smoothstep(0.85, 1, rad);
                const V3 body = unpm(atlas(ctr), {0.6, 0.6, 0.6});
                const V3 nd{0.9 * q.x, 0.9 * q.y, std::sqrt(std::max(1 - dot(q, q) * 0.81, 0.0))};
                const double fr = std::pow(1 - nd.z, 3.0);
                V3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr);
                const double glint = std::max(dot(reflect(kLk * -1.0, nd), V3{0, 0, 1}), 0.0);
                col = col + V3{1, 1, 1} * (1.6 * std::pow(glint, 50));
                c = {col, 0.85 + 0.15 * fr};
                break;
            }
            case 4: {
                // Gas: a central Gaussian plus two lobes that orbit with age at a per-piece rate
                // of 0.6 to 1.0.
                const double rot = age * (0.6 + 0.4 * d.fractNearWrap(ph, 1e-5));
                const V2 o1 = V2{std::cos(ph + rot), std::sin(ph + rot)} * 0.45;
                const V2 o2 = V2{std::cos(1.7 * ph - rot), std::sin(1.7 * ph - rot)} * 0.4;
                const double rad = length(l);
                m = (std::exp(-2.2 * rad * rad) + 0.7 * std::exp(-3 * dot(l - o1, l - o1)) +
                     0.6 * std::exp(-3.5 * dot(l - o2, l - o2))) *
                    0.32;
                // Texture is sampled at 0.15 scale, giving a soft, nearly uniform colour.
                const V2 t{std::clamp(l.x * 0.15 + 0.5, 0.02, 0.98), std::clamp(l.y * 0.15 + 0.5, 0.02, 0.98)};
                c = {unpm(atlas(t), {0.5, 0.5, 0.5}), 1};
                emissive = mat.mAdditive;
                break;
            }
            case 5: {
                const double rad = length(l);
                // tw runs from 0.1 to 1; mTwinkle blends between steady and full twinkle.
                const double tw =
                    0.55 + 0.45 * std::sin(u.ptime * (14 + 10 * d.fractNearWrap(ph, 1e-5)) + 5 * ph);
                // Central glow plus a horizontal and a vertical flare arm.
                m = (std::exp(-14 * rad * rad) + (std::exp(-22 * std::abs(l.x)) * std::exp(-1.5 * l.y * l.y) +
                                                  std::exp(-22 * std::abs(l.y)) * std::exp(-1.5 * l.x * l.x)) *
                                                     0.5) *
                    mix(1, tw, mat.mTwinkle);
                c = {mix(unpm(atlas(ctr), {1, 1, 1}), V3{1, 1, 1}, 0.35) * 1.6, 1};
                emissive = 1;
                break;
            }
            case 6: {
                const V2 e = spd > 0.0001 ? vP / spd : V2{0, 1};
                const V2 q = V2{dot(dp, e), e.x * dp.y - e.y * dp.x} / sz;
                const double len = 1 + mat.mStretch * spd * 14 + blurLen;
                // Streak with its head at the piece: the tail fades in from -1 to -0.2 along the
                // motion, and beyond 0.3 ahead the mask is 0.
                const double along = std::clamp(q.x / len, -1.0, 0.3);
                m = std::exp(-6 * q.y * q.y) * smoothstep(-1, -0.2, along) * (1 - smoothstep(0, 0.3, q.x / len));
                m = m * mix(1, 0.7 + 0.3 * std::sin(u.ptime * 30 + ph * 7), mat.mTwinkle);
                // Colour cools toward orange as age approaches mLife, up to 60% of the way.
                const double cool = smoothstep(0, 1, age / std::max<double>(mat.mLife, 0.001));
                c = {mix(mix(unpm(atlas(ctr), {1, 0.7, 0.3}), V3{1, 0.95, 0.8}, 0.4) * 1.8, V3{1, 0.35, 0.08},
                         cool * 0.6),
                     1};
                emissive = 1;
                break;
            }
            case 7: {
                m = 1 - smoothstep(0.7, 1, length(l));
                // Fixed per-piece brightness of 0.8 to 1.2 from the piece index.
                const double h = h21(float(i), 3.0f);
                d.fractNearWrap(h, 2e-3);
                c = {unpm(atlas(ctr), {0.7, 0.7, 0.7}) * (0.8 + 0.4 * h), 1};
                break;
            }
            default: {
                // The hash changes 15 times per second; pieces hashing below 0.18 are skipped for
                // that step, so they flicker.
                const double h = h21(float(i), std::floor(u.ptime * 15.0f));
                d.fractNearWrap(h, 5e-3);
                if (d.less(h, 0.18, 5e-3)) continue;
                // Unrotated square mask from dp: solid to 0.7 in max-norm, and the 0.55..0.7 band
                // is the thick rim.
                const V2 lq = dp / sz;
                const double dd = std::max(std::abs(lq.x), std::abs(lq.y));
                m = d.less(0.7, dd, 1e-4) ? 0.0 : 1.0;
                thick = d.less(dd, 0.55, 1e-4) ? 0.0 : 0.4;
                c = atlas({std::clamp(lq.x * 0.5 + 0.5, 0.02, 0.98), std::clamp(lq.y * 0.5 + 0.5, 0.02, 0.98)});
                break;
            }
        }
        // Lighting of the solid shapes.
        if (emissive < 0.5 && shape != 3) {
            const V3 alb = unpm(c, {0.5, 0.5, 0.5});
            // Floor bounce fades with height: 1 on the floor line and about 0.37 at 0.1 above it.
            const double nearFloor = std::exp(-std::max(p.s0[1] - 0.03, 0.0) * 10);
            const V3 floorBounce = unpm(rgba(picture.linear(uvx, 0.04)), env) * 0.25 * nearFloor;
            V3 col = alb * ((0.34 + 0.8 * dif) * backside) + env * alb * 0.45 + floorBounce * alb;
            col = mix(col, col * 0.55, thick);
            if (shiny)
                col = col + V3{1, 1, 1} * (0.8 * std::pow(std::max(dot(reflect(kLk * -1.0, n), V3{0, 0, 1}), 0.0), 40));
            c = {minimum(col, 1.0) * c.a, c.a};
        }
        // Variety.
        c.rgb = c.rgb * (0.72 + 0.56 * d.fractNearWrap(ph * 3.17, 1e-4));
        // Gas keeps its mass; the light's halo.
        if (shape == 4) m = m / std::pow(1 + mat.mExpand * (1 - life), 2);
        if (shape == 5) m = m + 0.18 / (1 + 10 * dot(l, l));
        // End of life.
        const double rb = length(lf);
        const double blob = std::exp(-1.6 * rb * rb) * 0.85;
        // As endB rises, the mask blends toward a soft blob and fades, losing up to 85% at endB 1.
        m = mix(m, std::min(m, blob) + blob * 0.35, endB) * (1 - 0.85 * endB);
        // Depth of field and dimming.
        const double dz = p.s3[0];
        // Defocus from either side of the focal plane cuts the mask by up to 21%, and pieces
        // behind it (dz above 0) are also darkened by up to 45%.
        const double dof = std::clamp(std::abs(dz) * 0.35, 0.0, 0.6);
        m = m * (1 - dof * 0.35);
        if (dz > 0) c.rgb = c.rgb * (1 - std::clamp(dz * 0.18, 0.0, 0.45));
        // Fade in and out; too faint to count.
        m = m * smoothstep(0, 0.3, life) / (1 + blurLen * 0.3);
        if (!d.less(0.001, m, 1e-5)) continue;
        // Front or behind, glow, composition over the earlier pieces.
        const bool isFront = d.less(dz, -0.05, 1e-6);
        if (emissive > 0) {
            (isFront ? glowF : glowB) = (isFront ? glowF : glowB) + c.rgb * (m * emissive);
            c = c * (1 - emissive);
        }
        c = c * m;
        Rgba& layer = isFront ? front : back;
        // Premultiplied over: each piece is composited over the pieces processed before it.
        layer = c + layer * (1 - c.a);
    }

    // Final composition.
    auto glowLayer = [](V3 g) { return Rgba{g, std::clamp(std::max({g.x, g.y, g.z}), 0.0, 1.0)}; };
    // Order from back to front: back pieces, back glow, floor shadow, the picture, then front
    // pieces and front glow.
    Rgba behind = back + glowLayer(glowB) * (1 - back.a);
    behind = behind + Rgba{{0, 0, 0}, floorShadow} * (1 - behind.a);
    const Rgba res = f + behind * (1 - f.a);
    const Rgba infront = front + glowLayer(glowF) * (1 - front.a);
    Rgba o = infront + res * (1 - infront.a);
    o.a = std::clamp(o.a, 0.0, 1.0);
    ReferencePixel out;
    // RGB is clamped to [0, alpha] so the output stays valid premultiplied colour.
    out.colour = {std::clamp(o.rgb.x, 0.0, o.a), std::clamp(o.rgb.y, 0.0, o.a), std::clamp(o.rgb.z, 0.0, o.a), o.a};
    out.fragile = d.fragile;
    return out;
}

}  // namespace orin::debristest
