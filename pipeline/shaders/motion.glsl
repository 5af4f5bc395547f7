#version 410 core
// Motion field at field resolution. r: the motion history, this frame's raw
// motion or the decayed history spread a little to its four neighbours,
// whichever is larger; g: this frame's raw motion; b: this frame's luma,
// 2 x 2 supersampled, which the next frame compares against.
// During warm-up raw motion is 0 while b already records the luma, so the
// first comparison is between two real frames.
// A NaN or infinite input value reads as 0, and nothing NaN or infinite is
// kept in the history.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;  // the frame's input (stabilised when stabilisation ran)
uniform sampler2D prevTex;       // the previous motion field
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;   // "Motion_Sens": 0 reacts to large changes only, 1 to small ones
uniform float decay;  // per frame, already adjusted to the frame rate
uniform float warm;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main()
{
    vec2 o = fieldTexel * 0.25;
    vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
    float luma = 0.0;
    for (int i = 0; i < 4; ++i)
        luma += lum(fxFinite(texture(inputTexture, clamp(uv + taps[i], 0.0, 1.0) * maxUV)).rgb);
    luma *= 0.25;

    vec4 p = texture(prevTex, uv);
    float thr = mix(0.14, 0.012, sens);
    float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(luma - p.b)) * warm;

    float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r
                     + texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r
                     + texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r
                     + texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
    float hist = max(raw, mix(p.r, nb, 0.5) * decay);
    fragColor = fxFiniteHalf(vec4(hist, raw, luma, 1.0));
}
