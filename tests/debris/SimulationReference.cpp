/*
 * Predicts one frame of the simulation for each piece on the CPU, in double precision, with the
 * hashes computed in float. Piece packs its sixteen channels into the four uploaded RGBA texels,
 * and Field paints a texture at texel centres and samples it as linear, clamped filtering does.
 * predict either advances a living piece (drag and gravity, turbulence, collision with the mask
 * body, the floor and the side walls, rotation and ageing) or tries to spawn a dead one at up to
 * 24 hashed candidate points. Every threshold comparison and hash goes through a Decisions object,
 * and any that falls within a margin marks the prediction fragile.
 */
#include "SimulationReference.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <sstream>

namespace orin::debristest {
namespace {

// How close to a threshold a value may come before the outcome counts as
// fragile. Thresholds on computed values (the floor line, a wall, the age)
// see only float rounding; field lookups add the filtering's rounding; the
// picture's alpha is stored in bytes and may be filtered in fixed point.
constexpr double kComputedMargin = 1e-5;
constexpr double kFieldMargin = 1e-3;
constexpr double kAlphaMargin = 0.005;
// Hash values that the two orders of evaluation of an argument (see
// HashArg) put further apart than this are fragile.
constexpr double kHashMargin = 1e-6;

// fract in float, as GLSL computes it.
float fractf(float x) { return x - std::floor(x); }

// GLSL smoothstep in double.
double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Takes arguments already multiplied by the hash constants and rounds each step in float; s is one
// sum added to both coordinates.
float hashOfProducts(float ax, float by) {
    float px = fractf(ax);
    float py = fractf(by);
    const float xx = px * (px + 45.32f);
    const float yy = py * (py + 45.32f);
    const float s = xx + yy;
    px += s;
    py += s;
    return fractf(px * py);
}

// A hash argument as the program writes it, value * scale + offset. A
// compiler may fold a product with a constant into the hash's first
// multiplication, (value * scale) * 123.34 becoming value * (scale * 123.34)
// (llvmpipe does so for i * 3.0): one rounding less, and a hash value that
// has nothing to do with the other.
struct HashArg {
    HashArg(float v) : value(v) {}                                         // v
    HashArg(float v, float s) : value(v), scale(s), bareProduct(true) {}   // v * s
    HashArg(float v, float s, float o) : value(v), scale(s), offset(o) {}  // v * s + o

    // Only a bare product v * s can be refolded; an offset stands between the two multiplications.
    // A single value has scale 1, so both orders give value * constant.
    float product(float constant, bool folded) const {
        if (folded && bareProduct) return value * (scale * constant);
        return (value * scale + offset) * constant;
    }

    float value;
    float scale = 1.f;
    float offset = 0.f;
    bool bareProduct = false;
};

// Decisions of one piece's update, remembering whether any came close.
class Decisions {
public:
    // h(a, b), fragile when the order of evaluation of its arguments
    // changes it.
    double hash(const HashArg& a, const HashArg& b) {
        const float plain = hashOfProducts(a.product(123.34f, false), b.product(456.21f, false));
        const float folded = hashOfProducts(a.product(123.34f, true), b.product(456.21f, true));
        // Either order may be what the GPU used, so the outcome counts only when both agree within
        // kHashMargin; the plain value is returned.
        if (std::abs(plain - folded) > kHashMargin) fragile_ = true;
        return plain;
    }
    bool less(double a, double b, double margin) {
        // The result is still a < b; a near miss only flags the piece.
        if (std::abs(a - b) < margin) fragile_ = true;
        return a < b;
    }
    // fract() of a value whose wrap-around would flip the result.
    double fract(double x) {
        const double f = x - std::floor(x);
        // A value within the margin of an integer could wrap to the other end on the GPU.
        if (f < kComputedMargin || f > 1.0 - kComputedMargin) fragile_ = true;
        return f;
    }
    bool fragile() const { return fragile_; }

private:
    bool fragile_ = false;
};

std::array<double, 2> largeBlurGradient(const Field& mask, double x, double y) {
    constexpr double e = 0.004;
    // Central differences of channel 2, 0.008 apart in texture coordinates and not divided by that
    // distance; callers only normalise the result.
    return {mask.sample(x + e, y)[2] - mask.sample(x - e, y)[2], mask.sample(x, y + e)[2] - mask.sample(x, y - e)[2]};
}

}  // namespace

// The casts round each double channel to the float that is uploaded; any index other than 0 to 2
// gives the fourth texel.
std::array<float, 4> Piece::texel(int state) const {
    switch (state) {
        case 0:
            return {float(x), float(y), float(vx), float(vy)};
        case 1:
            return {float(life), float(grav), float(angle), float(spin)};
        case 2:
            return {float(size), float(phase), float(spawned), float(scale)};
        default:
            return {float(z), float(vz), float(tilt), float(tiltSpeed)};
    }
}

void Piece::setTexel(int state, const std::array<float, 4>& v) {
    switch (state) {
        case 0:
            x = v[0], y = v[1], vx = v[2], vy = v[3];
            break;
        case 1:
            life = v[0], grav = v[1], angle = v[2], spin = v[3];
            break;
        case 2:
            size = v[0], phase = v[1], spawned = v[2], scale = v[3];
            break;
        default:
            z = v[0], vz = v[1], tilt = v[2], tiltSpeed = v[3];
            break;
    }
}

// A round trip through texel and setTexel rounds every channel to float.
Piece Piece::stored() const {
    Piece piece;
    for (int state = 0; state < 4; ++state) piece.setTexel(state, texel(state));
    return piece;
}

// index / 4 picks the texel and index % 4 its component, so 6 is angle.
double channel(const Piece& piece, int index) { return piece.texel(index / 4)[index % 4]; }

std::string Piece::text() const {
    std::ostringstream out;
    for (int c = 0; c < 16; ++c) out << (c ? " " : "") << kChannelNames[c] << "=" << channel(*this, c);
    return out.str();
}

Field Field::painted(int width, int height, const Paint& paint, bool bytes) {
    Field field;
    field.width = width;
    field.height = height;
    field.bytes = bytes;
    // Rows are appended from y = 0 upward, each texel sampled at its centre, RGBA per texel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (double value : paint((x + 0.5) / width, (y + 0.5) / height))
                field.texels.push_back(bytes ? float(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)) / 255.f
                                             : float(value));
    return field;
}

std::array<double, 4> Field::sample(double u, double v) const {
    // GL_LINEAR texel-centre convention: u = 0.5 on width 64 gives x = 31.5, so texels 31 and 32
    // are averaged.
    const double x = u * width - 0.5, y = v * height - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int xx, int yy, int c) {
        // Neighbours past an edge reuse the edge texel, as clamp-to-edge does.
        xx = std::clamp(xx, 0, width - 1);
        yy = std::clamp(yy, 0, height - 1);
        return double(texels[(std::size_t(yy) * std::size_t(width) + std::size_t(xx)) * 4 + std::size_t(c)]);
    };
    std::array<double, 4> out{};
    for (int c = 0; c < 4; ++c)
        out[c] = (1 - fy) * ((1 - fx) * at(x0, y0, c) + fx * at(x0 + 1, y0, c)) +
                 fy * ((1 - fx) * at(x0, y0 + 1, c) + fx * at(x0 + 1, y0 + 1, c));
    return out;
}

// The plain, unfolded order.
float hash(float a, float b) { return hashOfProducts(a * 123.34f, b * 456.21f); }

bool seedHashesAreRobust(float seed) {
    // These are the bare products of the seed that predict passes (seed * 1.1, * 2.3 and * 0.7);
    // with the other argument 0, only the seed's own products are tested.
    Decisions d;
    d.hash({0.f}, {seed, 1.1f});
    d.hash({0.f}, {seed, 2.3f});
    d.hash({seed, 0.7f}, {0.f});
    return !d.fragile();
}

Prediction predict(const Piece& storedPiece, int index, const Settings& s, const Scene& scene) {
    Decisions d;
    // Starts from the float values the program reads, not the caller's doubles.
    Piece p = storedPiece.stored();
    const Material& m = s.row;
    const double dt = s.dt, aspect = s.aspect;
    const float mCollide = s.mCollide();
    const float fi = float(index);
    int birthCandidate = -1;

    // The program compares the stored floats with float constants.
    const double lifeScale = float(p.scale) > 0.1f ? p.scale : 1.0;
    // A stored scale of 0.1 or less, such as 0, falls back to 1. spawned is cleared every step and
    // set only at a birth.
    p.scale = lifeScale;
    p.spawned = 0;

    if (p.life > 0) {
        const double sizeMid = 0.5 * (double(m.mSizeMin) + m.mSizeMax);
        // The drag time grows with size relative to the material's mid size, clamped to 0.35..2.8
        // times mTau; a mid-sized piece gets mTau.
        const double tau = m.mTau * std::clamp(p.size / std::max(sizeMid, 1e-4), 0.35, 2.8);
        // Exact integration of drag toward the terminal velocity gy = -grav * tau: velocity
        // relaxes by k, and position adds the integral over dt of the old velocity's decay; dt =
        // tau * ln 2 gives k = 0.5.
        const double k = std::exp(-dt / tau);
        const double gy = -p.grav * tau;
        const double vx0 = p.vx, vy0 = p.vy;
        p.vx = vx0 * k;
        p.vy = gy + (vy0 - gy) * k;
        // Turbulence grows with sqrt(dt); the x part is divided by aspect to stay aspect-true.
        const double turbulence = m.mTurb * std::sqrt(dt) * 4.0;
        p.vx += (d.hash({fi}, {s.seed}) - 0.5) * turbulence / aspect;
        p.vy += (d.hash({s.seed}, {fi, 1.f, 5.f}) - 0.5) * turbulence;
        p.x += vx0 * tau * (1 - k);
        p.y += gy * dt + (vy0 - gy) * tau * (1 - k);
        const double age = (1 - p.life) * m.mLife;

        // Mask collision applies only after an age of 0.08 and while |z| < 0.28.
        if (mCollide > 0 && d.less(0.08, age, kComputedMargin) && d.less(std::abs(p.z), 0.28, kComputedMargin)) {
            const std::array<double, 4> F = scene.mask.sample(p.x, p.y);
            if (d.less(0.5, F[0], kFieldMargin)) {
                const std::array<double, 2> gn = largeBlurGradient(scene.mask, p.x, p.y);
                // The velocities and the normal are worked in aspect-true units: x is divided by
                // aspect in the gradient and multiplied by it in velocities.
                const double gx = gn[0] / aspect, gy2 = gn[1];
                const double L = std::hypot(gx, gy2);
                if (d.less(1e-6, L, 1e-7)) {
                    const double nx = -gx / L, ny = -gy2 / L;
                    const std::array<double, 4> body = scene.phys.sample(p.x, p.y);
                    const double bx = 1.6 * body[0] * aspect, by = 1.6 * body[1];
                    double rx = p.vx * aspect - bx, ry = p.vy - by;
                    const double vn = rx * nx + ry * ny;
                    // Only an approaching piece (vn < 0) is reflected: restitution r scales the
                    // normal part and friction fr trims the tangent part, whose cross product with
                    // the normal feeds the spin.
                    if (d.less(vn, 0, kComputedMargin)) {
                        const double tx = rx - vn * nx, ty = ry - vn * ny;
                        const double r = double(m.mRest) * mCollide, fr = double(m.mFric) * mCollide;
                        rx = -r * vn * nx + tx * (1 - fr);
                        ry = -r * vn * ny + ty * (1 - fr);
                        p.spin += (tx * ny - ty * nx) * 40 * fr;
                        p.tiltSpeed += std::abs(vn) * 6 * fr;
                        p.vx = (bx + rx) / aspect;
                        p.vy = by + ry;
                    }
                    // Inside the body the piece is always pushed out along the normal, by 0.004
                    // plus a depth term from channel 1.
                    const double pen = std::max((F[1] - 0.5) * 0.03, 0.0) + 0.004;
                    p.x += nx / aspect * pen * mCollide;
                    p.y += ny * pen * mCollide;
                }
            }
        }

        // The floor requires gravity above 0.05, compared in float as the program does.
        if (s.floor > 0.5f && mCollide > 0 && float(p.grav) > 0.05f) {
            // The floor line sits half a size above 0.03, e.g. size 0.04 gives 0.05.
            const double fy = 0.03 + p.size * 0.5;
            if (d.less(p.y, fy, kComputedMargin)) {
                p.y = fy;
                if (d.less(p.vy, 0, kComputedMargin)) {
                    p.vy = -p.vy * m.mRest;
                    // Bounces slower than 0.06 stop dead.
                    if (d.less(p.vy, 0.06, kComputedMargin)) p.vy = 0;
                    p.vx *= 1 - m.mFric * 0.7;
                    p.spin *= 0.4;
                    p.tiltSpeed *= 0.3;
                }
                p.vx *= std::exp(-dt * 6 * m.mFric);
                // Tilt eases a quarter of the way per step toward the nearest multiple of 3.14159.
                const double lying = std::floor(p.tilt / 3.14159 + 0.5) * 3.14159;
                p.tilt += 0.25 * (lying - p.tilt);
            }
        }

        if (mCollide > 0) {
            // The walls at x = 0 and 1 reflect only a piece moving outward.
            if (d.less(p.x, 0, kComputedMargin) && d.less(p.vx, 0, kComputedMargin)) {
                p.x = 0;
                p.vx = -p.vx * m.mRest;
            }
            if (d.less(1, p.x, kComputedMargin) && d.less(0, p.vx, kComputedMargin)) {
                p.x = 1;
                p.vx = -p.vx * m.mRest;
            }
        }

        // Depth velocity shares the drag factor k; z is clamped to [-1.1, 3].
        p.vz *= k;
        p.z = std::clamp(p.z + p.vz * dt, -1.1, 3.0);
        p.angle += p.spin * dt;
        p.spin *= std::exp(-dt / 1.5);
        p.tilt += p.tiltSpeed * dt;
        p.tiltSpeed *= std::exp(-dt / 2.0);
        // With mLife 2, scale 1 and dt 0.02 life drops 0.01 per step; it may go negative until the
        // clamp below.
        p.life -= dt / (m.mLife * lifeScale);

        // Off-screen margins: 0.2 on three sides and 0.35 at the top.
        const bool gone = d.less(p.x, -0.2, kComputedMargin) || d.less(1.2, p.x, kComputedMargin) ||
                          d.less(p.y, -0.2, kComputedMargin) || d.less(1.35, p.y, kComputedMargin);
        if (gone) p.life = 0;
    } else if (d.less(d.hash({fi}, {s.seed}), std::min(s.amount * 0.6f * m.mSpawn, 0.95f), kHashMargin)) {
        // The first of 24 candidates that passes every test gives birth; when none does, the piece
        // stays dead and birthCandidate stays -1.
        for (int k = 0; k < 24; ++k) {
            const float fk = float(k);
            const double cx = d.hash({fi, 1.37f, fk}, {s.seed, 1.1f});
            const double cy = d.hash({fk, 2.11f, fi}, {s.seed, 1.7f, 3.f});
            const std::array<double, 4> body = scene.phys.sample(cx, cy);
            const double bvx = 1.6 * body[0], bvy = 1.6 * body[1];
            const double spd = std::hypot(bvx * aspect, bvy);
            const double edge = 1 - std::abs(scene.mask.sample(cx, cy)[2] - 0.5) * 2;
            const double mot = s.useMotion > 0.5f ? scene.motion.sample(cx, cy)[0] : 1.0;
            // Candidates are rejected off the edge band (channel 2 far from 0.5), where motion is
            // below 0.3, or where picture alpha is below 0.6.
            if (d.less(edge, 0.35, kFieldMargin) || d.less(mot, 0.3, kFieldMargin) ||
                d.less(scene.picture.sample(cx, cy)[3], 0.6, kAlphaMargin))
                continue;

            const std::array<double, 2> gn = largeBlurGradient(scene.mask, cx, cy);
            const double L = std::hypot(gn[0], gn[1]);
            double nx = 0, ny = 0;
            // A gradient too small to normalise leaves the normal at zero.
            if (d.less(1e-5, L, 1e-6)) nx = -gn[0] / L, ny = -gn[1] / L;
            const bool slow = d.less(spd, 0.15, kFieldMargin);
            // A slow candidate survives only as a drip: the material drips and the normal points
            // down past -0.55; a drip is then kept only when its hash is at most 0.25.
            const bool drip = m.mDrip > 0 && d.less(ny, -0.55, kFieldMargin) && slow;
            if (slow && !drip) continue;
            if (drip && d.less(0.25, d.hash({fi, 1.f, 3.f}, {s.seed, 2.3f}), kHashMargin)) continue;

            const double hx = d.hash({fi}, {s.seed, 1.f, 7.f}), hy = d.hash({fi, 1.f, 9.f}, {s.seed});
            const double hz = d.hash({s.seed}, {fi, 3.f}), hw = d.hash({s.seed, 0.7f}, {fi, 1.f, 11.f});
            // strong runs from 0 at speed 0.15 to 1 at 1.2.
            const double strong = smoothstep(0.15, 1.2, spd);
            const double baseX = bvx * m.mInherit * s.inertia, baseY = bvy * m.mInherit * s.inertia;
            p.x = cx;
            p.y = cy;
            if (drip) {
                p.vx = 0;
                p.vy = -0.05;
            } else {
                const double pop = m.mPop * (0.6 + 0.8 * hz) * (0.5 + strong) * s.inertia;
                p.vx = baseX + nx * pop / aspect + (hx - 0.5) * 0.14 / aspect * (0.5 + strong);
                p.vy = baseY + ny * pop + (hy - 0.5) * 0.14 * (0.5 + strong);
            }
            p.z = 0;
            p.vz = drip ? 0 : (hw - 0.5) * 2 * (m.mPop * 1.8 + 0.15) * (0.4 + strong) * s.inertia;
            p.life = 1;
            // mG in [0, 0.5) gives a gravity of 0.02..0.14; any other mG, negatives included, is
            // scaled by 0.8..1.2.
            p.grav = m.mG >= 0 && m.mG < 0.5f ? 0.02 + 0.12 * hx : m.mG * (0.8 + 0.4 * hx);
            p.angle = 0;
            p.spin = (hy - 0.5) * 2 * m.mSpin * (0.5 + strong);
            p.tilt = 0;
            p.tiltSpeed = (hz - 0.5) * 2 * (m.mSpin * 1.2 + 0.4) * (0.4 + strong);

            const double sMid = 0.5 * (double(m.mSizeMin) + m.mSizeMax);
            const double target = m.mSizeBy >= 0 ? m.mSizeMax : m.mSizeMin;
            // Size moves from the mid size toward mSizeMax or mSizeMin by the sign of mSizeBy, is
            // scaled by 0.65..1.35 and by e^(±0.95), then clamped to [0.4 mSizeMin, 2 mSizeMax].
            double size = (sMid + (target - sMid) * strong * std::abs(m.mSizeBy)) * (0.65 + 0.7 * hz);
            size *= std::exp((hw - 0.5) * 1.9);
            p.size = std::clamp(size, m.mSizeMin * 0.4, m.mSizeMax * 2.0);
            const double massK = std::clamp(p.size / std::max(sMid, 1e-4), 0.4, 2.5);
            if (!drip) {
                const double lag = 0.7 + 0.6 * d.fract(hy * 5.3);
                // The velocity beyond the inherited base is divided by sqrt(massK), and the base
                // is scaled by lag, 0.7..1.3.
                p.vx = (p.vx - baseX) / std::sqrt(massK) + baseX * lag;
                p.vy = (p.vy - baseY) / std::sqrt(massK) + baseY * lag;
            }
            // Life scale 0.6..1.4.
            p.scale = 0.6 + 0.8 * d.fract(hx * 7.31 + hw);
            p.phase = hx * 97;
            p.spawned = 1;
            birthCandidate = k;
            break;
        }
    }
    // Clears the negative life the decrement can leave.
    p.life = std::max(p.life, 0.0);

    Prediction out;
    out.piece = p;
    out.fragile = d.fragile();
    out.birthCandidate = birthCandidate;
    return out;
}

Piece freeFlight(const Piece& piece, int index, const Settings& settings) {
    // The spawn branch always samples the scene fields and Scene{} has none, so only living pieces
    // may come here; the living branch samples them only inside the collision tests gated on
    // mCollide().
    assert(piece.life > 0 && "free flight is for living pieces");
    Settings free = settings;
    free.collide = 0;
    return predict(piece, index, free, Scene{}).piece;
}

}  // namespace orin::debristest
