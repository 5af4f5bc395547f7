#version 410 core
// Smooths the input's alpha matte over time at the input's own resolution.
// A small alpha change moves at least amin of the way per frame, a change of
// 0.45 or more is taken at once. The colour is this frame's, re-premultiplied
// by the smoothed alpha (the previous colour where this alpha has nearly
// vanished, so a fading edge keeps its colour). A NaN or infinite input
// value reads as 0.
//
// The previous frame has the target's size, and so has the input in the
// variant compiled with INPUT_SAME_SIZE 1 (the input texture's allocated
// size, no reduced render scale): there each pixel reads exactly the texel
// under it, which is what filtered sampling at the texel's centre gives,
// without the filter's work. Otherwise the input is sampled at uv.
#ifndef INPUT_SAME_SIZE
#define INPUT_SAME_SIZE 0
#endif
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;  // host input, whole allocated area
uniform sampler2D prevTex;       // previous stabilised frame
uniform float amin;
uniform float warm;

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
#if INPUT_SAME_SIZE
    vec4 c = fxFinite(texelFetch(inputTexture, texel, 0));
#else
    vec4 c = fxFinite(texture(inputTexture, uv));
#endif
    vec4 p = texelFetch(prevTex, texel, 0);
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
