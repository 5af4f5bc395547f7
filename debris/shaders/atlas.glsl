#version 410 core
// The debris atlas, 384 x 256: 12 x 8 tiles of 32 x 32 texels, piece i in
// column i mod 12 and row floor(i / 12) counted from the bottom. In the frame
// of a piece's birth its tile is cut from the effect picture: the square of
// half-side "size" frame heights around the birth point, made square on
// screen by aspect; beyond the frame's edges the edge texels repeat (the
// picture is clamped to its edge). Every other tile is copied forward, so a
// piece keeps the picture it broke off from while it flies.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;      // this frame's effect picture, premultiplied
uniform sampler2D prevAtlas;  // the current atlas copy
uniform sampler2D s0Tex;      // new state: rg position (the birth point of a new piece)
uniform sampler2D s2Tex;      // new state: r size, b spawned this frame
uniform float aspect;         // width / height of the effect picture

void main()
{
    vec2 cell = uv * vec2(12.0, 8.0);
    ivec2 tile = ivec2(floor(cell));
    int i = tile.y * 12 + tile.x;
    vec4 s2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    if (s2.b < 0.5) {
        fragColor = texture(prevAtlas, uv);
        return;
    }
    vec2 loc = fract(cell) * 2.0 - 1.0;  // -1..1 across the tile
    vec2 birth = texelFetch(s0Tex, ivec2(i, 0), 0).rg;
    fragColor = texture(fxTex, birth + loc * s2.r * vec2(1.0 / aspect, 1.0));
}
