#version 410 core
// The spring displacement low-passed over a nine-tap golden-angle spiral
// (centre weighted 2, out to 0.04 of the picture height), once per frame at
// field resolution, for outputs too large to take the nine taps per pixel.
// aspYX (height / width of the output) keeps the spiral round on screen.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D physTex;  // ba: spring displacement
uniform float aspYX;

void main()
{
    vec2 sum = vec2(0.0);
    float weights = 0.0;
    for (int k = 0; k < 9; ++k) {
        float a = 2.39996 * float(k);
        float r = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
        vec2 o = vec2(cos(a) * r * aspYX, sin(a) * r);
        float w = k == 0 ? 2.0 : 1.0;
        sum += w * texture(physTex, clamp(uv + o, 0.0, 1.0)).ba;
        weights += w;
    }
    fragColor = vec4(sum / weights, 0.0, 1.0);
}
