// Petalfall: eight-petalled flowers with a soft halo drift down in two layers
// around the performer, whose body is tinted, rim-lit and sprinkled with dust.
// All colours are composited premultiplied, each element over the previous.

// Three colours per palette (petal base; tip, halo, tint and rim; inner
// petals and dust) as 0xRRGGBB.
const int LP[12] = int[12](
    0x6a1aa8, 0xc04dff, 0xffc8ff,   // Purple
    0xa81a6a, 0xff4da8, 0xffe0f0,   // Pink
    0x8a5a00, 0xffb830, 0xfff4c8,   // Gold
    0x0a5a8a, 0x30c8ff, 0xe0fbff);  // Cyan

vec3 lp(int p, int i) { return hex(LP[clamp(p, 0, 3) * 3 + i]); }

// Blends the effect colour with the input o (the picture at uv,
// premultiplied) by Mix and applies the optional relief lighting; returns a
// valid premultiplied colour.
vec4 finish(vec3 col, float alpha, vec2 uv, vec4 o) {
    vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3(0.0);
    vec3 c = mix(orig, clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0), Mix);
    float aa = mix(o.a, clamp(alpha, 0.0, 1.0), Mix);
    return safePM(vec4(c * aa, aa));
}

// One flower of radius R at the origin of q (P units) in the palette's base,
// tip and inner colours; aa is its edge softness (1.5 pixels) in units of R.
// Coverage ends at 1.6 R, where the halo has faded to about 3 %.
//
// The petals depend on the angle a of q only through periodic functions of
// 8a. With pf = fract(8a / TAU) - 0.5 across a sector (0 on an outer
// petal's axis) and pf2 the same half a sector on:
//   cos(pf * PI) = |sin 4a|,  cos(pf2 * PI) = |cos 4a|,  cos(pf * TAU) = -cos 8a,
// and (cos 4a, sin 4a) is the unit vector of q raised to the fourth power as
// a complex number: two squarings instead of an arctangent and three cosines.
vec4 petalfall(vec2 q, float R, vec3 base, vec3 tip, vec3 inner, float aa) {
    float len = length(q);
    float r = len / R;
    if (r > 1.6) return vec4(0.0);
    vec2 u = len > 0.0 ? q / len : vec2(1.0, 0.0);  // angle 0 at the centre, as atan's guard
    vec2 z2 = vec2(u.x * u.x - u.y * u.y, 2.0 * u.x * u.y);          // (cos 2a, sin 2a)
    vec2 z4 = vec2(z2.x * z2.x - z2.y * z2.y, 2.0 * z2.x * z2.y);    // (cos 4a, sin 4a)
    float cos8 = z4.x * z4.x - z4.y * z4.y;

    // Outer petals (x) and inner petals, turned by half a sector (y).
    vec2 shape = pow(abs(z4.yx), vec2(1.3));
    float e1 = mix(0.3, 1.0, shape.x);
    float e2 = 0.62 * mix(0.35, 1.0, shape.y);
    float o1 = 1.0 - smoothstep(e1 - aa, e1 + aa, r);
    float o2 = 1.0 - smoothstep(e2 - aa, e2 + aa, r);

    vec3 c1 = mix(base, tip, r) * (0.7 - 0.3 * cos8);  // 1.0 on a petal's axis, 0.4 between
    vec3 c2 = mix(inner, tip, r / 0.62);
    vec4 res = over(vec4(c2 * o2, o2), vec4(c1 * o1, o1));

    float h = exp(-max(r - 0.5, 0.0) * 2.5) * 0.5;
    return over(res, vec4(tip * h, h));
}

// The cell at `offset` (-1..1 each way) from a pixel's cell in one layer's
// grid: the cell id, its hash and the centre of the flower it may carry
// before its sideways sway, which flowerSway adds. Every value is computed
// as a plain loop over the cells computes it, so the hash sees exactly the
// same input. Candidate bits number the 3 x 3 cells k = 0..8 in rows of
// three from the bottom (flowerBit, flowerOffset).
void flowerCell(ivec2 offset, vec2 id0, float fl, float cell, vec2 vel, out vec2 id, out vec3 h, out vec2 c) {
    id = id0 + vec2(offset);
    h = hash32(id + 13.0 * fl);
    c = (id + 0.25 + 0.5 * h.xy) * cell + vel * time;
}
int flowerBit(ivec2 offset) { return (offset.y + 1) * 3 + offset.x + 1; }
ivec2 flowerOffset(int k) { return ivec2(k % 3, k / 3) - 1; }
vec2 flowerSway(vec3 h, float cell) {
    return vec2(sin(time * 0.7 + h.z * 6.0) * cell * 0.1, 0.0);
}

// One layer's grid at a pixel: the layer as a float, its cell size and drift
// velocity, the pixel's cell, and which of the cells around it to visit.
struct FlowerGrid {
    float fl;
    float cell;
    vec2 vel;
    vec2 id0;
    ivec2 first;  // -1 in the lower (left) half of a cell, 0 in the upper
    bool all9;    // the grid position is too coarse for the 2 x 2 choice
};

// Grid positions (in cells) from which on the 2 x 2 choice is not to be
// trusted. The grid position and the flowers' centres are worked out from
// the drift, which grows with the clock; their rounding grows with them, by
// a few parts in 2^24 of their size. The 2 x 2 choice leaves 0.042 cells to
// spare (main); up to 2^15 cells the rounding stays under 0.012. Past
// that, hours to days into the elapsed-time clock depending on "Size" and
// "Drift", all 3 x 3 cells are candidates. The host clock wraps at 4096 s,
// before any "Size" and "Drift" in their ranges get there.
const float kTrustedGrid = 32768.0;

// cell and vel are precise: with the layer a constant here the compiler would
// otherwise fold their constant factors together, round them differently and
// move the grid by an ulp, which moves flowers (flowerCell).
FlowerGrid flowerGrid(int layer, vec2 P) {
    FlowerGrid g;
    g.fl = float(layer);
    precise float cell = Size * 2.6 * (layer == 0 ? 1.0 : 0.6);
    precise vec2 vel = vec2(-0.004, -0.05) * Drift * (1.0 + 0.5 * g.fl);
    g.cell = cell;
    g.vel = vel;
    vec2 gridPos = (P - vel * time) / cell;
    g.id0 = floor(gridPos);
    g.first = ivec2(step(0.5, gridPos - g.id0)) - 1;
    g.all9 = max(abs(gridPos.x), abs(gridPos.y)) >= kTrustedGrid;
    return g;
}

// Candidate bit k when the cell at `offset` may draw at P.
uint flowerCandidate(FlowerGrid g, vec2 P, ivec2 offset) {
    const float kReach = 1.6 * 1.01;
    vec2 id, c;
    vec3 h;
    flowerCell(offset, g.id0, g.fl, g.cell, g.vel, id, h, c);
    float reach = g.cell * (0.18 + 0.2 * h.x) * kReach;
    vec2 d = P - c;
    d.x = max(abs(d.x) - g.cell * 0.1 * 1.01, 0.0);  // nearest point of the sway
    bool may = dot(d, d) <= reach * reach && h.z <= Density * 1.75;
    return may ? 1u << uint(flowerBit(offset)) : 0u;
}

// The first sweep over one layer (main explains it): bit k set when
// candidate k may draw at P, from the 2 x 2 nearest cells, a loop of fixed
// length which the compiler unrolls. Where the grid is too coarse for that
// choice (all9), which a pixel meets only far into the elapsed-time clock,
// all 3 x 3 cells are candidates untested: the second sweep draws each, and
// one that cannot reach the pixel leaves the picture exactly as it was. A
// choice rather than a branch around five more tests, because a software
// rasterizer runs both sides of every branch: the rare fallback costs
// nothing where no pixel takes it.
uint flowerCandidates(FlowerGrid g, vec2 P) {
    uint candidates = 0u;
    for (int n = 0; n < 4; ++n) candidates |= flowerCandidate(g, P, g.first + ivec2(n & 1, n >> 1));
    return g.all9 ? 0x1ffu : candidates;
}

// The second sweep: keeps the candidates whose cell carries a flower, which
// depends on the large-blur mask at the flower's centre.
//
// One loop for both layers, tested at its end. A software rasterizer shades
// many pixels at once and leaves a loop only at its end, once every pixel
// has left: a loop tested at its top costs one more pass with every pixel
// masked off, and any loop costs at least one pass. Written this way, n
// candidates cost n passes (one when there are none), not one more per layer.
uint flowersPresent(FlowerGrid grids[2], uint candidates) {
    uint present = 0u;
    do {
        int bit = findLSB(candidates);  // the lowest first: loop order
        candidates &= candidates - 1u;
        if (bit < 0) break;  // no candidate at all
        FlowerGrid g = bit < 9 ? grids[0] : grids[1];
        vec2 id, c;
        vec3 h;
        flowerCell(flowerOffset(bit < 9 ? bit : bit - 9), g.id0, g.fl, g.cell, g.vel, id, h, c);
        c += flowerSway(h, g.cell);
        // Cells near the person carry flowers up to 7 times as often.
        // The field has one level: read it there explicitly, as the
        // implicit level is undefined in this non-uniform loop.
        float near = textureLod(maskField, clamp(toUV(c), 0.0, 1.0), 0.0).b;
        if (!(h.z > Density * (0.25 + 1.5 * smoothstep(0.02, 0.4, near)))) present |= 1u << uint(bit);
    } while (candidates != 0u);
    return present;
}

// The third sweep: draws the flowers present over res, the first layer's
// before the second's, each in loop order. Apart from the second sweep, so
// that the flower's shape, the costly part, runs only as often as the pixel
// with the most flowers present on it needs, not the one with the most
// candidates: away from the person most cells carry none.
vec4 drawFlowers(vec2 P, vec3 base, vec3 tip, vec3 inner, float px, vec4 res) {
    FlowerGrid grids[2] = FlowerGrid[2](flowerGrid(0, P), flowerGrid(1, P));
    uint flowers = flowersPresent(grids, flowerCandidates(grids[0], P) | (flowerCandidates(grids[1], P) << 9u));
    do {
        int bit = findLSB(flowers);
        flowers &= flowers - 1u;
        if (bit < 0) break;  // no flower at all
        FlowerGrid g = bit < 9 ? grids[0] : grids[1];
        vec2 id, c;
        vec3 h;
        flowerCell(flowerOffset(bit < 9 ? bit : bit - 9), g.id0, g.fl, g.cell, g.vel, id, h, c);
        c += flowerSway(h, g.cell);
        float R = g.cell * (0.18 + 0.2 * h.x);
        float theta = time * Spin * (h.y - 0.5) + h.x * 6.0;
        vec2 q = rot2(theta) * (P - c);
        res = over(petalfall(q, R, base, tip, inner, px / R * 1.5), res);
    } while (flowers != 0u);
    return res;
}

void main() {
    vec2 uv = i_uv / maxUV;
    vec2 P = toP(uv);
    vec4 s4 = srcPM(uv);
    vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3(0.0);
    float L = luma(s);

    int pal = int(Palette + 0.5);
    vec3 base = lp(pal, 0);
    vec3 tip = lp(pal, 1);
    vec3 inner = lp(pal, 2);
    float px = PX();
    vec4 F = field(uv);
    float m = maskAt(uv);

    // Body: tinted towards the palette, with a sparkle per 2 x 2 pixel block
    // re-drawn 8 times a second.
    vec3 bc = mix(s, L * tip * 1.4, Body_Tint);
    float bd = step(0.55, hash21(floor(gl_FragCoord.xy / 2.0) + floor(time * 8.0)));
    vec4 res = outPM(bc * (0.6 + 0.8 * bd), m * mix(1.0, 0.35 + 0.65 * bd, Body_Tint));

    // Rim glow where the small-blur mask crosses 0.5, along the silhouette.
    float rim = (1.0 - abs(F.g - 0.5) * 2.0) * Glow;
    res = over(outPM(tip, rim * 0.5), res);

    // Two layers of flowers on grids that fall with the drift; each pixel
    // visits only the cells around it. A flower's centre lies within
    // 0.15..0.85 of its cell across and 0.25..0.75 up, and it covers at most
    // 1.6 x 0.38 = 0.608 cells around it, so a pixel in the left (lower) half
    // of its cell can only be reached from its own cell and the one to the
    // left (below), one in the right (upper) half from its own and the one to
    // the right (above): 2 x 2 of the 3 x 3 neighbours, with 0.042 cells to
    // spare across. Far into the elapsed-time clock the grid's rounding eats
    // that up, and all 3 x 3 are visited (kTrustedGrid).
    //
    // Of those candidates, most cannot put anything on the pixel either, and
    // a candidate that puts nothing leaves res exactly as it was. So a first
    // sweep keeps only the cells that may: the flower reaches the pixel
    // (1.6 R, widened by 1 % for rounding, from anywhere on its sway) and
    // its hash is below the largest density threshold (Density x 1.75, the
    // threshold where the person is). The second sweep reads the field at
    // each candidate's centre and keeps the cells that carry a flower; the
    // third draws those flowers in the same order.
    res = drawFlowers(P, base, tip, inner, px, res);

    // Rare dust sparkles, strongest on and near the person.
    float d = step(0.997, hash21(floor(gl_FragCoord.xy / 2.0) + floor(time * 3.0)))
            * smoothstep(0.0, 0.3, F.b + 0.1);
    res = over(outPM(inner, d), res);

    vec3 straight = res.a > 1e-4 ? res.rgb / res.a : vec3(0.0);
    fragColor = finish(straight, res.a, uv, s4);
}
