// Wrapper main: the program's real entry. It sets the effect's coordinate
// fxUV (displaced by the body's spring lag when generic inertia is on), runs
// the effect as fxMainOrin and optionally limits it to where the picture moves.
void main() {
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;
#if FX_GENERIC_INERTIA
    if (Inertia > 0.0) {
        vec2 Dm;
        if (fxInertiaPre > 0.5) {
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
        } else {
            // Same nine-tap spiral low-pass as the once-per-frame inertia
            // pass: centre weighted 2, eight taps out to 0.04 of the height.
            vec2 sum = vec2(0.0);
            float weights = 0.0;
            for (int k = 0; k < 9; ++k) {
                float a = 2.39996 * float(k);
                float r = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
                vec2 o = vec2(cos(a) * r * resolution.y / resolution.x, sin(a) * r);
                float w = k == 0 ? 2.0 : 1.0;
                sum += w * inertiaD(uv0 + o);
                weights += w;
            }
            Dm = sum / weights;
        }
        float dl = length(Dm);
        if (dl > 0.02) Dm = normalize(Dm) * 0.02;
        // Below about 0.0015 the displacement fades out: no jitter at rest.
        Dm *= smoothstep(0.0015, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif
    fxMainOrin();
#if FX_MOTION_REVEAL
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        // The reveal history covers the whole input texture: sample at i_uv.
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        fragColor = mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion));
    }
#endif
}
