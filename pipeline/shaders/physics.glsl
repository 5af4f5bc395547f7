#version 410 core
// Body physics at field resolution, drawn once a frame into two targets:
// the spring's velocity with the tracked signal, and the body velocity with
// the spring's displacement.
//
// The body velocity is a regularised Lucas-Kanade estimate over the tracked
// signal (the soft mask with a quarter of luma), taken only where there is
// structure to track, blended with the velocity spreading in from the
// neighbours, which the body keeps longer than empty space. Its change drives
// a damped spring (about 1.6 Hz, damping ratio 0.35: visible overshoot) whose
// displacement the effect rides on. Both results are this pass's history:
// nothing NaN or infinite is kept.
in vec2 uv;
layout(location = 0) out vec4 springVelocity;  // (spring velocity, tracked mask, tracked luma)
layout(location = 1) out vec4 bodyMotion;      // (body velocity, spring displacement)

uniform sampler2D fieldTex;  // the mask field: g small-blur mask, a luma
uniform sampler2D physTex;   // previous (body velocity, displacement)
uniform sampler2D physVTex;  // previous (spring velocity, tracked mask, tracked luma)
uniform vec2 fieldTexel;
uniform float dt;       // this frame's delta, seconds
uniform float warm;     // 0 while the history is not yet trustworthy
uniform float inertia;  // "Inertia": how hard the body's acceleration drives the spring

float signalAt(vec2 p)
{
    vec4 f = texture(fieldTex, p);
    return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texture(fieldTex, uv);
    vec4 Pp = texture(physTex, uv);
    vec4 Vp = texture(physVTex, uv);

    // Lucas-Kanade sums over a 5 x 5 window, gradients per uv unit. The
    // rows' loop tests at its end: too big for the compiler to unroll, a
    // loop tested at the top costs llvmpipe a sixth, masked-off pass.
    float Sxx = 0.0, Sxy = 0.0, Syy = 0.0, Sxt = 0.0, Syt = 0.0;
    int j = -2;
    do {
        for (int i = -2; i <= 2; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * e * 1.5;
            vec2 g = vec2(signalAt(q + vec2(e.x, 0.0)) - signalAt(q - vec2(e.x, 0.0)),
                          signalAt(q + vec2(0.0, e.y)) - signalAt(q - vec2(0.0, e.y))) / (2.0 * e);
            vec4 vq = texture(physVTex, q);
            float t = (signalAt(q) - (0.75 * vq.b + 0.25 * vq.a)) / dt;
            float w = exp(-float(i * i + j * j) * 0.25);
            Sxx += g.x * g.x * w;
            Sxy += g.x * g.y * w;
            Syy += g.y * g.y * w;
            Sxt += g.x * t * w;
            Syt += g.y * t * w;
        }
        ++j;
    } while (j <= 2);
    // Tikhonov-regularised solve; keying and sensor noise is not motion.
    float tr = Sxx + Syy;
    float lam = tr * 0.02 + 0.001;
    float det = (Syy + lam) * (Sxx + lam) - Sxy * Sxy;
    vec2 vn = -vec2((Syy + lam) * Sxt - Sxy * Syt, (Sxx + lam) * Syt - Sxy * Sxt) / max(det, 1e-6);
    vn = clamp(vn, -4.0, 4.0);
    vn *= smoothstep(0.03, 0.09, length(vn));
    float measured = smoothstep(20.0, 200.0, tr) * warm;

    // Velocity of the neighbours, those inside the body weighing more.
    vec2 nbr = vec2(0.0);
    float weights = 0.0;
    for (int k = 0; k < 8; ++k) {
        float a = 6.2831853 * float(k) / 8.0;
        vec2 q = uv + vec2(cos(a), sin(a)) * e * 2.5;
        float wm = 0.3 + texture(fieldTex, q).g;
        nbr += texture(physTex, q).rg * wm;
        weights += wm;
    }
    nbr /= weights;

    float inside = smoothstep(0.3, 0.7, F.g);
    float keep = exp(-dt * mix(4.0, 1.5, inside));
    vec2 vel = mix(mix(nbr, Pp.rg, 0.35) * keep, vn, measured * 0.6) * warm;

    // Semi-implicit Euler: the new spring velocity moves the displacement.
    vec2 acc = clamp((vel - Pp.rg) / dt, -6.0, 6.0);
    const float k = 101.0;
    float c = 2.0 * 0.35 * sqrt(k);
    vec2 sv = Vp.rg + (-k * Pp.ba - c * Vp.rg - acc * 3.0 * inertia) * dt;
    vec2 D = clamp(Pp.ba + sv * dt, -0.08, 0.08);

    springVelocity = fxFiniteHalf(vec4(sv * warm, F.g, F.a));
    bodyMotion = fxFiniteHalf(vec4(vel, D * warm));
}
