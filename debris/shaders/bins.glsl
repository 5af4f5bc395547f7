#version 410 core
// Which debris pieces can touch each tile of the output: one texel per tile
// of about 16 x 16 output pixels, holding the set of pieces as 96 bits, 24 in
// each channel as a whole number (exact in a 32-bit float). The render pass
// then visits only the pieces of its pixel's tile, in index order, and does
// no work at all for the others.
//
// A piece goes into a tile's set unless it provably contributes nothing to
// every pixel of the tile, judged with the render pass's own arithmetic:
//  - a dead piece (life <= 0) draws nothing and casts no shadow;
//  - otherwise it is in the set when its reach, the circle the render pass
//    tests every pixel against, comes within kMargin of the tile;
//  - in tiles that reach into the floor band (the bottom 8 % of the output)
//    a piece near the floor and alive enough to cast a contact shadow is in
//    the set wherever it is: the shadow fades with distance but never ends.
// Every test is written so that a NaN keeps the piece in, as it does in the
// render pass. The margin, 0.002 frame heights, is far beyond the rounding of
// either pass, so a piece that reaches a pixel is always in its tile's set.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D s0Tex;  // position xy, velocity xy
uniform sampler2D s1Tex;  // life (1 at birth, 0 dead), gravity, angle, spin
uniform sampler2D s2Tex;  // size, phase seed, spawned, life scale
uniform sampler2D s3Tex;  // depth z (negative towards the viewer), ...
uniform vec2 tiles;       // tiles across and up the output
uniform float aspect;     // width / height of the effect picture
uniform float lastDt;     // this frame's time step, seconds
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;

const float kMargin = 0.002;  // frame heights

void main()
{
    // The tile's uv range, and the same in aspect-true units.
    vec2 tile = floor(gl_FragCoord.xy);
    vec2 lo = tile / tiles;
    vec2 hi = (tile + 1.0) / tiles;
    vec2 loP = vec2(lo.x * aspect, lo.y);
    vec2 hiP = vec2(hi.x * aspect, hi.y);
    bool inFloorBand = lo.y < 0.08 + kMargin;

    uint words[4] = uint[4](0u, 0u, 0u, 0u);
    for (int i = 0; i < 96; ++i) {
        ivec2 texel = ivec2(i, 0);
        vec4 S1 = texelFetch(s1Tex, texel, 0);
        float life = S1.r;
        if (life <= 0.0) continue;
        vec4 S0 = texelFetch(s0Tex, texel, 0);
        vec4 S2 = texelFetch(s2Tex, texel, 0);
        vec4 S3 = texelFetch(s3Tex, texel, 0);

        // The render pass's projection and reach (piece_view.glsl).
        PieceView view = viewPiece(S0, S2, S3, aspect, lastDt, mStretch, mExpand, mFlutA);
        vec2 cp = view.centre;
        float ext = view.reach;

        // From the tile's nearest point to the centre.
        vec2 gap = cp - clamp(cp, loP, hiP);
        float reach = abs(ext) + kMargin;  // the render pass compares squares
        bool outOfReach = dot(gap, gap) > reach * reach;
        bool castsNoShadow = !inFloorBand || S0.g - 0.03 >= 0.2 || life < 0.001;
        if (outOfReach && castsNoShadow) continue;

        words[i / 24] |= 1u << uint(i % 24);
    }
    fragColor = vec4(float(words[0]), float(words[1]), float(words[2]), float(words[3]));
}
