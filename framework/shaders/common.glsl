// OrinFX common
// The vocabulary every effect program is written against: framework uniforms,
// texture access, geometry, hashes and noise, compositing, the person mask and
// relighting. Every function follows the ones it calls.
// Declared ahead of this text by every program: resolution, time,
// inputTexture, the parameter uniforms Scope, Mask_Source, Luma_Key, Inertia,
// the globals fxUV / fxUV0 and the non-finite guard fxNonFinite / fxFinite.

#define PI 3.14159265359
#define TAU 6.28318530718

uniform vec2 maxUV;           // usable fraction of the input texture
uniform sampler2D maskField;  // r mask, g small blur, b large blur, a luma
uniform vec2 fieldTexel;      // one field texel in uv
uniform float beatClock;      // bars since the instance was created
uniform sampler2D motionField;// r history, g raw motion, b luma
uniform sampler2D physField;  // rg body velocity (uv/s), ba spring displacement (uv)
// Reserved for effects of the family that keep memory or past frames; this
// plugin's passes never fill them.
uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;
uniform vec2 preTexel;

// ---- Texture access: every read clamps its position into 0..1 first ----

// The input reads a NaN or infinite value as 0 (fxFinite).
vec4 srcPM(vec2 p) { return fxFinite(texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV)); }

vec3 srcRGB(vec2 p) {
    vec4 c = srcPM(p);
    return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
}

vec4 field(vec2 p) { return texture(maskField, clamp(p, 0.0, 1.0)); }
vec4 motionAt(vec2 p) { return texture(motionField, clamp(p, 0.0, 1.0)); }
vec2 bodyVel(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).rg; }
vec2 inertiaD(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).ba; }
vec4 stateAt(vec2 p) { return texture(stateTex, clamp(p, 0.0, 1.0)); }
vec4 preAt(vec2 p) { return texture(preTex, clamp(p, 0.0, 1.0)); }

// Unfiltered texel under p, for per-cell data: p = 1 must still hit the last
// texel, hence the clamp of the index as well as of p.
vec4 stateCell(vec2 p) {
    ivec2 size = textureSize(stateTex, 0);
    ivec2 texel = clamp(ivec2(clamp(p, 0.0, 1.0) * vec2(size)), ivec2(0), size - 1);
    return texelFetch(stateTex, texel, 0);
}
vec4 preCell(vec2 p) {
    ivec2 size = textureSize(preTex, 0);
    ivec2 texel = clamp(ivec2(clamp(p, 0.0, 1.0) * vec2(size)), ivec2(0), size - 1);
    return texelFetch(preTex, texel, 0);
}

vec4 echoAt(int i, vec2 p) {
    vec2 q = clamp(p, 0.0, 1.0);
    if (i == 0) return texture(echoTex0, q);
    if (i == 1) return texture(echoTex1, q);
    if (i == 2) return texture(echoTex2, q);
    return texture(echoTex3, q);
}

// ---- Geometry ----

float ASPECT() { return resolution.x / max(resolution.y, 1.0); }
float PX() { return 1.0 / max(resolution.y, 1.0); }
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }

// Counter-clockwise rotation: columns (cos, sin) and (-sin, cos).
mat2 rot2(float a) {
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

// Gradient of one maskField channel in uv units; points into the person.
vec2 fieldGrad(vec2 p, int ch) {
    vec2 e = fieldTexel * 1.5;
    float gx = field(p + vec2(e.x, 0.0))[ch] - field(p - vec2(e.x, 0.0))[ch];
    float gy = field(p + vec2(0.0, e.y))[ch] - field(p - vec2(0.0, e.y))[ch];
    return vec2(gx, gy) / (2.0 * e);
}

vec2 bodyVelP(vec2 p) {
    vec2 v = bodyVel(p) * 1.6;
    return vec2(v.x * ASPECT(), v.y);
}

vec2 inertiaP(vec2 p) {
    vec2 d = inertiaD(p);
    return vec2(d.x * ASPECT(), d.y) * Inertia;
}

// ---- Hashes and noise ----

float hash11(float p) {
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

float hash21(vec2 p) {
    vec3 q = fract(p.xyx * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p) {
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.xx + q.yz) * q.zy);
}

vec3 hash32(vec2 p) {
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yxz + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}

// Value noise in [0, 1): smooth bilinear blend of the four lattice hashes.
float vnoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash21(i);
    float b = hash21(i + vec2(1.0, 0.0));
    float c = hash21(i + vec2(0.0, 1.0));
    float d = hash21(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// 3D simplex noise after the mod-289 permutation-polynomial formulation:
// no lookup tables, lattice hashed by x -> (34x + 1) x mod 289.
vec3 _m289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _m289(vec4 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _perm(vec4 x) { return _m289((x * 34.0 + 1.0) * x); }
// First-order Taylor approximation of inversesqrt around r = 0.7.
vec4 _tis(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }

float snoise(vec3 v) {
    const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);
    const vec4 D = vec4(0.0, 0.5, 1.0, 2.0);

    // Skew into the simplex lattice, find the containing cell and corner 0.
    vec3 i = floor(v + dot(v, C.yyy));
    vec3 x0 = v - i + dot(i, C.xxx);

    // The other three corners: order the components of x0.
    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g.xyz, l.zxy);
    vec3 i2 = max(g.xyz, l.zxy);
    vec3 x1 = x0 - i1 + C.xxx;
    vec3 x2 = x0 - i2 + C.yyy;
    vec3 x3 = x0 - D.yyy;

    // Hash the four corners: z first, then y, then x.
    i = _m289(i);
    vec4 p = _perm(_perm(_perm(
                 i.z + vec4(0.0, i1.z, i2.z, 1.0))
               + i.y + vec4(0.0, i1.y, i2.y, 1.0))
               + i.x + vec4(0.0, i1.x, i2.x, 1.0));

    // Gradients from a 7 x 7 grid folded onto an octahedron.
    float n_ = 0.142857142857;
    vec3 ns = n_ * D.wyz - D.xzx;
    vec4 j = p - 49.0 * floor(p * ns.z * ns.z);
    vec4 x_ = floor(j * ns.z);
    vec4 y_ = floor(j - 7.0 * x_);
    vec4 x = x_ * ns.x + ns.yyyy;
    vec4 y = y_ * ns.x + ns.yyyy;
    vec4 h = 1.0 - abs(x) - abs(y);

    vec4 b0 = vec4(x.xy, y.xy);
    vec4 b1 = vec4(x.zw, y.zw);
    vec4 s0 = floor(b0) * 2.0 + 1.0;
    vec4 s1 = floor(b1) * 2.0 + 1.0;
    vec4 sh = -step(h, vec4(0.0));
    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;

    vec3 p0 = vec3(a0.xy, h.x);
    vec3 p1 = vec3(a0.zw, h.y);
    vec3 p2 = vec3(a1.xy, h.z);
    vec3 p3 = vec3(a1.zw, h.w);
    vec4 norm = _tis(vec4(dot(p0, p0), dot(p1, p1), dot(p2, p2), dot(p3, p3)));
    p0 *= norm.x;
    p1 *= norm.y;
    p2 *= norm.z;
    p3 *= norm.w;

    // Radial falloff m^4 with radius^2 0.6; 42 scales the sum to about -1..1.
    vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    m = m * m;
    return 42.0 * dot(m * m, vec4(dot(p0, x0), dot(p1, x1), dot(p2, x2), dot(p3, x3)));
}

// Five octaves of value noise; dividing by the amplitude sum keeps [0, 1).
float fbm2(vec2 p) {
    float s = 0.0;
    float a = 0.5;
    for (int k = 0; k < 5; ++k) {
        s += a * vnoise(p);
        p = (rot2(0.5) * p) * 2.03 + 11.7;
        a *= 0.5;
    }
    return s / 0.96875;
}

// Four octaves of simplex noise mapped to about 0..1.
float fbm3(vec3 p) {
    float s = 0.0;
    float a = 0.5;
    for (int k = 0; k < 4; ++k) {
        s += a * snoise(p);
        p = p * 2.02 + vec3(5.1, 1.7, 9.3);
        a *= 0.5;
    }
    return 0.5 + 0.5 * s / 0.9375;
}

// ---- Colour and compositing ----

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// Four-stop gradient map over t in 0..1.
vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d) {
    float s = clamp(t, 0.0, 1.0) * 3.0;
    if (s < 1.0) return mix(a, b, s);
    if (s < 2.0) return mix(b, c, s - 1.0);
    return mix(c, d, s - 2.0);
}

vec3 hex(int h) {
    return vec3(float((h >> 16) & 255), float((h >> 8) & 255), float(h & 255)) / 255.0;
}

vec4 outPM(vec3 c, float a) {
    float ac = clamp(a, 0.0, 1.0);
    return vec4(clamp(c, 0.0, 1.0) * ac, ac);
}

// Last guard before a colour leaves a program: no NaN or infinity, and a
// colour channel never exceeds alpha.
vec4 safePM(vec4 c) {
    if (any(fxNonFinite(c))) return vec4(0.0);
    vec4 k = clamp(c, 0.0, 1.0);
    return vec4(min(k.rgb, vec3(k.a)), k.a);
}

vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }

// Premultiplied overlay onto a straight colour with its alpha.
void hudOver(inout vec3 col, inout float alpha, vec4 hud) {
    float na = hud.a + alpha * (1.0 - hud.a);
    if (na > 1e-4) col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
    alpha = na;
}

// ---- Person mask ----

// Full-resolution mask following Scope and Mask_Source (options arrive as
// their index in a float).
float maskAt(vec2 p) {
    if (Scope < 0.5) return 1.0;
    int source = int(Mask_Source + 0.5);
    vec4 s = srcPM(p);
    if (source == 1) {
        vec3 straight = s.a > 1e-4 ? s.rgb / s.a : vec3(0.0);
        return smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(straight)) * step(1e-4, s.a);
    }
    if (source == 2) return 1.0;
    return s.a;
}

// ---- Relighting and 3D conversion ----

// Lights a straight colour as if the person were an inflated relief. Diffuse
// and specular are divided by their flat-surface values, so a flat area only
// picks up occlusion and nothing changes outside the person.
// Relief of the person from the mask field around uv (two field texels
// apart): F the field at uv; gB the gradient of the height 0.65 b + 0.35 g;
// gL the luma relief (a), only inside the mask; gM the crisp mask edge (r).
void fxReliefGradients(vec2 uv, out vec4 F, out vec2 gB, out vec2 gL, out vec2 gM) {
    vec2 e = fieldTexel * 2.0;
    F = field(uv);
    vec4 Fx1 = field(uv + vec2(e.x, 0.0));
    vec4 Fx0 = field(uv - vec2(e.x, 0.0));
    vec4 Fy1 = field(uv + vec2(0.0, e.y));
    vec4 Fy0 = field(uv - vec2(0.0, e.y));
    gB = vec2((0.65 * Fx1.b + 0.35 * Fx1.g) - (0.65 * Fx0.b + 0.35 * Fx0.g),
              (0.65 * Fy1.b + 0.35 * Fy1.g) - (0.65 * Fy0.b + 0.35 * Fy0.g));
    gL = vec2(Fx1.a - Fx0.a, Fy1.a - Fy0.a) * step(0.2, F.r);
    gM = vec2(Fx1.r - Fx0.r, Fy1.r - Fy0.r);
}

vec3 vol3D(vec3 col, vec2 uv, float amt) {
    if (amt <= 0.001) return col;
    vec4 F;
    vec2 gB, gL, gM;
    fxReliefGradients(uv, F, gB, gL, gM);
    vec3 N = normalize(vec3(-(gB * 7.0 + gM * 1.2 + gL * 1.8), 1.0));

    vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
    float flatD = 0.3 + 1.0 * Ld.z;
    float flatS = pow(H.z, 40.0);

    float dif = (0.3 + 1.0 * clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
    float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
    float ao = F.b > 0.98 ? 1.0 : smoothstep(0.0, 0.6, F.b) * 0.45 + 0.55;

    vec3 lit = col * dif * ao + (col * 0.6 + 0.4) * rim * 0.7 + spc * 0.55;
    return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + F.g * 0.5));
}

vec4 vol3DPM(vec4 pm, vec2 uv, float amt) {
    vec3 straight = pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0);
    return vec4(vol3D(straight, uv, amt) * pm.a, pm.a);
}

// Glossy tube lying on the line where the large-blur mask crosses a centre
// level; result premultiplied.
vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi,
              float gloss, float inset, float lumpy) {
    if (width <= 0.001) return vec4(0.0);
    float hw = 0.05 + 0.14 * width;
    float cb = 0.5 + inset * 0.2;

    vec2 pp = uv * vec2(resolution.x / resolution.y, 1.0);
    float nz = (fbm2(pp * 7.0 + vec2(0.0, time * 0.1)) - 0.5) * lumpy * 1.2;

    float b = field(uv).b;
    float w = 1.0 - abs(b - cb) / hw + nz;
    if (w <= 0.0) return vec4(0.0);

    vec2 e = fieldTexel * 1.5;
    float wx = abs(field(uv + vec2(e.x, 0.0)).b - cb) - abs(field(uv - vec2(e.x, 0.0)).b - cb);
    float wy = abs(field(uv + vec2(0.0, e.y)).b - cb) - abs(field(uv - vec2(0.0, e.y)).b - cb);

    float prof = sqrt(clamp(w, 0.0, 1.0));
    vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + nz * 0.6, 1.0));

    vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
    float df = max(dot(N, Ld), 0.0);
    float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
    float fr = (1.0 - N.z) * (1.0 - N.z);

    vec3 colour = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
    float al = smoothstep(0.0, 0.15, w);
    return vec4(colour * al, al);
}

// Turns a finished premultiplied 2D effect colour into a lit, 3D-looking
// figure with a material rim and a drop shadow.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow) {
    vec4 F;
    vec2 gB, gL, gM;  // no edge term here: gM is not used
    fxReliefGradients(uv, F, gB, gL, gM);
    vec3 N = normalize(vec3(-(gB * 7.5 + gL * 2.2) * relief, 1.0));

    vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3(0.0);
    float cm = max(c.r, max(c.g, c.b));
    vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

    // The key light leans against the body's motion so reflections slide.
    vec2 bv = bodyVel(uv) * 1.6;
    vec3 Lk = normalize(vec3(-0.45 - bv.x * 0.5, 0.62 - bv.y * 0.5, 0.62));
    vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
    vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));
    vec3 V = vec3(0.0, 0.0, 1.0);

    float dk = max(dot(N, Lk), 0.0);
    float df = max(dot(N, Lf), 0.0);
    float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
    float fres = pow(1.0 - max(N.z, 0.0), 2.5);
    vec3 Hk = normalize(Lk + V);
    float coat = pow(max(dot(N, Hk), 0.0), 110.0);
    float broad = pow(max(dot(N, Hk), 0.0), 14.0);
    float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));

    vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao
             + vec3(1.0, 0.97, 0.92) * (coat * 0.95 + broad * 0.18)
             + mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
    lit = 1.0 - exp(-lit * 1.7);
    lit = mix(vec3(luma(lit)), lit, 1.18);
    vec4 r = vec4(mix(c, lit, clamp(relief * 1.1, 0.0, 1.0)) * fx.a, fx.a);

    // Material rim tinted by the effect, or by the picture just inside the
    // silhouette where the effect is thin.
    vec2 g = fieldGrad(uv, 2);
    vec2 inw = length(g) > 1e-3 ? normalize(g) * 0.015 : vec2(0.0);
    vec4 s4 = srcPM(uv + inw);
    vec3 tint = fx.a > 0.25 ? c : (s4.a > 1e-3 ? s4.rgb / s4.a : vec3(0.6));
    vec4 rim = rimTube3(uv, edge, tint * 0.3, tint * 1.15 + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
    vec4 res = over(rim, r);

    // Soft drop shadow plus a tight contact shadow, both to the lower right.
    float sh = smoothstep(0.05, 0.55, field(uv - vec2(0.02, -0.032)).b) * 0.55
             + smoothstep(0.3, 0.6, field(uv - vec2(0.004, -0.006)).b) * 0.35;
    return over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a)));
}
