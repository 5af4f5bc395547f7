// The Petalfall effect written plainly, formula by formula, for the tests to
// hold the effect's own, cheaper code against: every flower candidate of the
// 3 x 3 cells around a pixel, each with its arctangent, powers and cosines.
// Not part of the plugin.

// Three colours per palette (petal base; tip, halo, tint and rim; inner
// petals and dust) as 0xRRGGBB.
const int LP[12] = int[12](
    0x6a1aa8, 0xc04dff, 0xffc8ff,   // Purple
    0xa81a6a, 0xff4da8, 0xffe0f0,   // Pink
    0x8a5a00, 0xffb830, 0xfff4c8,   // Gold
    0x0a5a8a, 0x30c8ff, 0xe0fbff);  // Cyan

vec3 lp(int p, int i) { return hex(LP[clamp(p, 0, 3) * 3 + i]); }

// Blends the effect colour with the input by Mix and applies the optional
// relief lighting; returns a valid premultiplied colour.
vec4 finish(vec3 col, float alpha, vec2 uv) {
    vec4 o = srcPM(uv);
    vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3(0.0);
    vec3 c = mix(orig, clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0), Mix);
    float aa = mix(o.a, clamp(alpha, 0.0, 1.0), Mix);
    return safePM(vec4(c * aa, aa));
}

// One flower of radius R at the origin of q (P units); px is one pixel in P
// units. Coverage ends at 1.6 R, where the halo has faded to about 3 %.
vec4 petalfall(vec2 q, float R, int pal, float px) {
    float r = length(q) / R;
    if (r > 1.6) return vec4(0.0);
    float a = atan(q.y, q.x);
    float aa = px / R * 1.5;  // 1.5 pixels of edge softness, in units of R

    // Outer petals: pf runs across one of 8 sectors, 0 on the petal's axis.
    float pf = fract(a / TAU * 8.0) - 0.5;
    float e1 = mix(0.3, 1.0, pow(max(cos(pf * PI), 0.0), 1.3));
    float o1 = 1.0 - smoothstep(e1 - aa, e1 + aa, r);

    // Inner petals, turned by half a sector.
    float pf2 = fract(a / TAU * 8.0 + 0.5) - 0.5;
    float e2 = 0.62 * mix(0.35, 1.0, pow(max(cos(pf2 * PI), 0.0), 1.3));
    float o2 = 1.0 - smoothstep(e2 - aa, e2 + aa, r);

    vec3 c1 = mix(lp(pal, 0), lp(pal, 1), r) * (0.7 + 0.3 * cos(pf * PI * 2.0));
    vec3 c2 = mix(lp(pal, 2), lp(pal, 1), r / 0.62);
    vec4 res = over(vec4(c2 * o2, o2), vec4(c1 * o1, o1));

    float h = exp(-max(r - 0.5, 0.0) * 2.5) * 0.5;
    return over(res, vec4(lp(pal, 1) * h, h));
}

void main() {
    vec2 uv = i_uv / maxUV;
    vec2 P = toP(uv);
    vec4 s4 = srcPM(uv);
    vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3(0.0);
    float L = luma(s);

    int pal = int(Palette + 0.5);
    float px = PX();
    vec4 F = field(uv);
    float m = maskAt(uv);

    // Body: tinted towards the palette, with a sparkle per 2 x 2 pixel block
    // re-drawn 8 times a second.
    vec3 bc = mix(s, L * lp(pal, 1) * 1.4, Body_Tint);
    float bd = step(0.55, hash21(floor(gl_FragCoord.xy / 2.0) + floor(time * 8.0)));
    vec4 res = outPM(bc * (0.6 + 0.8 * bd), m * mix(1.0, 0.35 + 0.65 * bd, Body_Tint));

    // Rim glow where the small-blur mask crosses 0.5, along the silhouette.
    float rim = (1.0 - abs(F.g - 0.5) * 2.0) * Glow;
    res = over(outPM(lp(pal, 1), rim * 0.5), res);

    // Two layers of flowers on grids that fall with the drift; each pixel
    // visits the 3 x 3 cells around it.
    for (int layer = 0; layer < 2; ++layer) {
        float fl = float(layer);
        float cell = Size * 2.6 * (layer == 0 ? 1.0 : 0.6);
        vec2 vel = vec2(-0.004, -0.05) * Drift * (1.0 + 0.5 * fl);
        vec2 gridPos = (P - vel * time) / cell;
        vec2 id0 = floor(gridPos);
        for (int oy = -1; oy <= 1; ++oy) {
            for (int ox = -1; ox <= 1; ++ox) {
                vec2 id = id0 + vec2(float(ox), float(oy));
                vec3 h = hash32(id + 13.0 * fl);
                vec2 c = (id + 0.25 + 0.5 * h.xy) * cell + vel * time
                       + vec2(sin(time * 0.7 + h.z * 6.0) * cell * 0.1, 0.0);
                // Cells near the person carry flowers up to 7 times as often.
                float near = field(toUV(c)).b;
                if (h.z > Density * (0.25 + 1.5 * smoothstep(0.02, 0.4, near))) continue;
                float R = cell * (0.18 + 0.2 * h.x);
                float theta = time * Spin * (h.y - 0.5) + h.x * 6.0;
                vec2 q = rot2(theta) * (P - c);
                res = over(petalfall(q, R, pal, px), res);
            }
        }
    }

    // Rare dust sparkles, strongest on and near the person.
    float d = step(0.997, hash21(floor(gl_FragCoord.xy / 2.0) + floor(time * 3.0)))
            * smoothstep(0.0, 0.3, F.b + 0.1);
    res = over(outPM(lp(pal, 2), d), res);

    vec3 straight = res.a > 1e-4 ? res.rgb / res.a : vec3(0.0);
    fragColor = finish(straight, res.a, uv);
}
