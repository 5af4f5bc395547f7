#version 410 core
// Person mask at field resolution. Four taps inside each field texel give a
// 2x2 supersampled coverage (r) and the alpha-weighted luma (a).
// maskMode: 0 input alpha, 1 luma key, 2 full frame. A NaN or infinite
// input value reads as 0.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main()
{
    vec2 o = fieldTexel * 0.25;
    vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
    int mode = int(maskMode + 0.5);
    float m = 0.0;
    float l = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec4 c = fxFinite(texture(inputTexture, clamp(uv + taps[i], 0.0, 1.0) * maxUV));
        vec3 s = c.a > 0.0001 ? c.rgb / c.a : vec3(0.0);
        float y = lum(s);
        float mm;
        if (mode == 0)
            mm = c.a;
        else if (mode == 1)
            mm = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * step(0.0001, c.a);  // transparent texels stay out
        else
            mm = 1.0;
        m += mm;
        l += y * c.a;
    }
    fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
}
