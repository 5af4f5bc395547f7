#version 410 core
// Steadies the mask field over time: every channel follows a change at least
// amin of the way per frame and takes a change of 0.35 or more at once.
// During warm-up the new field is copied unchanged. Nothing NaN or infinite
// is kept: the field is this pass's history.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
    vec4 c = texture(curTex, uv);
    vec4 p = texture(prevTex, uv);
    vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
    fragColor = fxFiniteHalf(warm > 0.5 ? mix(p, c, a) : c);
}
