#version 410 core
// Smooths the input's alpha matte over time at the input's own resolution.
// A small alpha change moves at least amin of the way per frame, a change of
// 0.45 or more is taken at once. The colour is this frame's, re-premultiplied
// by the smoothed alpha (the previous colour where this alpha has nearly
// vanished, so a fading edge keeps its colour). A NaN or infinite input
// value reads as 0.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;  // host input, whole allocated area
uniform sampler2D prevTex;       // previous stabilised frame
uniform float amin;
uniform float warm;

void main()
{
    vec4 c = fxFinite(texture(inputTexture, uv));
    vec4 p = texture(prevTex, uv);
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
    float as = warm > 0.5 ? mix(p.a, c.a, k) : c.a;
    vec3 rgb;
    if (c.a > 0.02)
        rgb = c.rgb / c.a;
    else if (p.a > 0.001)
        rgb = p.rgb / p.a;
    else
        rgb = vec3(0.0);
    fragColor = vec4(rgb * as, as);
}
