#version 410 core
// Upscaling blit of a reduced-scale scene: bilinear through the target's
// linear filtering.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;

void main()
{
    fragColor = texture(src, uv);
}
