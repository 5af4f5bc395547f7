// The debris atlas and render passes computed on the CPU, for comparing GPU
// readbacks against: the formulas of the design, written out plainly (every
// piece walked to the end, no early outs) in double precision, with the hash
// in float as GLSL computes it and textures filtered as GL_LINEAR with
// clamp-to-edge filters them.
//
// A pixel whose result hangs on a comparison that float rounding on the GPU
// could decide the other way (a hard shape edge, the reach test, a hash or
// a grid cell near its threshold) is reported as fragile: it is left out of
// comparisons.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "debris/DebrisMaterials.h"

namespace orin::debristest {

constexpr int kPieces = 96;
constexpr int kAtlasWidth = 384;
constexpr int kAtlasHeight = 256;
constexpr int kTile = 32;  // texels per tile side; 12 x 8 tiles

// The four state texels of one piece (s0..s3, as uploaded).
struct Piece {
    std::array<float, 4> s0{};  // position xy, velocity xy
    std::array<float, 4> s1{};  // life, gravity, angle, spin
    std::array<float, 4> s2{};  // size, phase, spawned, life scale
    std::array<float, 4> s3{};  // z, depth velocity, tilt, tilt speed
};
using Pieces = std::array<Piece, kPieces>;

// The render program's fields of one material row.
struct Material {
    const char* name;
    float mLife, mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW;
    int mShape;
};
// The ten rows of the material table, "Fragment" to "Digital".
const std::vector<Material>& materials();
const Material& material(const char* name);

struct RenderUniforms {
    float aspect;
    float ptime;
    float lastDt;
    Material material;
};

using Colour = std::array<double, 4>;

// An RGBA8 texture as GL samples it: linear filtering, clamped to the edge,
// texel (0, 0) at the bottom left.
struct Texture8 {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;  // RGBA, rows from the bottom

    Colour texel(int x, int y) const;
    Colour linear(double u, double v) const;
};

// h21 of the simulation in float, operation by operation.
float h21(float a, float b);

// The atlas pass at atlas texel (x, y).
Colour atlasReference(const Pieces& pieces, float aspect, const Texture8& picture, const Texture8& previousAtlas,
                      int x, int y);

struct ReferencePixel {
    Colour colour{};
    bool fragile = false;
};

// The render pass at output coordinates (u, v).
ReferencePixel renderReference(const Pieces& pieces, const RenderUniforms& uniforms, const Texture8& picture,
                               const Texture8& atlas, double u, double v);

// The floor shadow alone at (u, v) (before composition), and the same
// without the bottom-band limit.
double floorShadowReference(const Pieces& pieces, const RenderUniforms& uniforms, double u, double v,
                            bool onlyInTheBand = true);

// How far piece i can reach from its projected centre, and that centre, in
// aspect-true units.
struct Reach {
    double centreX, centreY, radius;
};
Reach reachOf(const Piece& piece, const RenderUniforms& uniforms);

}  // namespace orin::debristest
