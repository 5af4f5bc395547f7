// The debris simulation computed again on the CPU, in double precision, for
// one piece: what the simulation program must write for it, given the
// piece's stored state, the uniforms and the field textures the test made.
//
// The pseudo-random hash is computed in single precision, operation by
// operation as the GPU does, because its result depends on the rounding of
// every step; where a compiler may round one of its arguments differently
// (see HashArg in the .cpp), the outcome counts as fragile. Field lookups are bilinear with clamp-to-edge on the texel
// values the test uploaded, as the GPU's filtered lookups are.
//
// Every yes/no decision the update takes (thresholds on field values, hash
// gates, the fract() wrap of hashed values) is checked against a margin: a
// piece whose outcome would flip within the margin is marked fragile, and
// tests leave fragile pieces out instead of comparing values that GPU
// rounding could legitimately send the other way.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "debris/DebrisMaterials.h"

namespace orin::debristest {

// One row of the material table, with its name for messages.
struct Material : DebrisMaterial {
    const char* name;
};
// The rows the tests use, from the table the layer itself uses.
inline Material fragment() { return {kDebrisMaterials[0], "Fragment"}; }
inline Material solid() { return {kDebrisMaterials[1], "Solid"}; }
inline Material water() { return {kDebrisMaterials[3], "Water"}; }
inline Material viscous() { return {kDebrisMaterials[4], "Viscous"}; }
inline Material gasFire() { return {kDebrisMaterials[5], "Gas Fire"}; }
inline Material light() { return {kDebrisMaterials[6], "Light"}; }

// The simulation program's uniforms. "mCollide" is `collide` times the
// row's own mCollide, as the framework passes it.
struct Settings {
    Material row = solid();
    float dt = 1.f / 60.f;
    float amount = 0.f;
    float inertia = 1.f;
    float seed = 1.61803f;
    float aspect = 16.f / 9.f;
    float useMotion = 1.f;
    float collide = 1.f;
    float floor = 1.f;  // "mFloor"

    float mCollide() const { return collide * row.mCollide; }
};

// One piece's state, the four state texels' channels by name.
struct Piece {
    double x = 0, y = 0, vx = 0, vy = 0;                 // s0
    double life = 0, grav = 0, angle = 0, spin = 0;      // s1
    double size = 0, phase = 0, spawned = 0, scale = 0;  // s2 (scale: life scale)
    double z = 0, vz = 0, tilt = 0, tiltSpeed = 0;       // s3

    std::array<float, 4> texel(int state) const;
    void setTexel(int state, const std::array<float, 4>& value);
    // The same values as stored in float texels.
    Piece stored() const;
    std::string text() const;
};

inline constexpr const char* kChannelNames[16] = {"x",     "y",    "vx",   "vy",       "life",    "grav",
                                                  "angle", "spin", "size", "phase",    "spawned", "scale",
                                                  "z",     "vz",   "tilt", "tiltSpeed"};
double channel(const Piece& piece, int index);

// A field texture as uploaded: RGBA texels in GL order (row 0 at the bottom).
struct Field {
    int width = 0;
    int height = 0;
    bool bytes = false;  // uploaded as GL_RGBA8
    std::vector<float> texels;

    using Paint = std::function<std::array<double, 4>(double u, double v)>;
    // `paint` evaluated at every texel centre; an RGBA8 field keeps the
    // values its bytes hold.
    static Field painted(int width, int height, const Paint& paint, bool bytes = false);
    // Bilinear filtering with clamp-to-edge, as a GL_LINEAR lookup does.
    std::array<double, 4> sample(double u, double v) const;
};

// Everything the program samples besides the state.
struct Scene {
    Field picture;  // "fxTex", RGBA8
    Field phys;     // "physTex": rg body velocity
    Field mask;     // "fieldTex": r mask, g small blur, b large blur, a luma
    Field motion;   // "motionTex": r motion history
};

// h21 in single precision, step by step as the shader computes it.
float hash(float a, float b);

// Whether the hashes of the frame's seed that every piece uses (seed * 1.1,
// seed * 2.3, seed * 0.7) come out the same however a compiler orders the
// products. Tests take seeds for which they do, so that pieces are
// predictable.
bool seedHashesAreRobust(float seed);

struct Prediction {
    Piece piece;
    bool fragile = false;
    int birthCandidate = -1;  // k of the candidate point a newborn took, -1 when none was born
};

// What the program writes for piece `index` stored as `piece`.
Prediction predict(const Piece& piece, int index, const Settings& settings, const Scene& scene);

// The same with body, floor and wall collisions left out: free flight.
Piece freeFlight(const Piece& piece, int index, const Settings& settings);

}  // namespace orin::debristest
