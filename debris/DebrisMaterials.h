// The debris materials: how the pieces broken off the picture behave and
// look. Each row holds 23 constants; the material parameter picks a row
// ("None" turns the layer off, "Auto" takes the effect's own row) and the
// debris, collide, ground and inertia parameters switch or scale parts of it.
//
// Coordinates: positions in normalised frame coordinates (y up), sizes as
// half-extents in frame heights, times in seconds, angles in radians.
#pragma once

#include <cstdint>
#include <optional>

namespace orin {

// One row, packed: 23 four-byte fields in this order. The field names are
// the uniform names under which the values reach the programs.
struct DebrisMaterial {
    float mG;         // gravity (frame heights / s^2, down); < 0 rises; [0, 0.5) floats, drawn per piece
    float mTau;       // drag time constant of a middle-sized piece
    float mInherit;   // share of the body's velocity a new piece takes over
    float mPop;       // outward and depth kick at birth
    float mSpin;      // spin rate at birth (rad / s), also scales the tumble
    float mFlutA;     // flutter amplitude of the drawn piece
    float mFlutW;     // flutter angular frequency; > 0 also wobbles angle and tilt
    float mStretch;   // stretch along the motion, per unit of speed
    float mExpand;    // growth over the piece's life
    float mTwinkle;   // twinkle depth of the light and spark shapes
    float mAdditive;  // glowing share of the gas-cloud shape
    float mLife;      // lifetime (s) at life scale 1
    float mSizeMin;   // smallest nominal half-extent
    float mSizeMax;   // largest nominal half-extent
    float mSpawn;     // birth-probability factor
    float mDrip;      // > 0: drips fall from the underside of still body parts
    float mQuant;     // > 0.5: the drawn piece snaps to a grid of its own size
    float mTurb;      // random-walk turbulence
    std::int32_t mShape;  // 0 fragment, 1 faceted, 2 leaf, 3 drop, 4 gas, 5 light, 6 spark, 7 grain, 8 pixel
    float mSizeBy;    // violent births move the size towards mSizeMax (> 0) or mSizeMin (< 0)
    float mRest;      // restitution against the body, the floor and the walls
    float mFric;      // friction against the body and the floor
    float mCollide;   // collision strength; 0 turns every collision off
};
static_assert(sizeof(DebrisMaterial) == 92, "23 packed four-byte fields");

constexpr int kDebrisMaterialCount = 10;
// Rows in the order of the material labels from "Fragment" on.
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount];

// The row the material value picks: nothing for "None" (0), the effect's
// own row for "Auto" (1) and any negative value, value - 2 otherwise (at
// most the last row). The value is rounded half away from zero.
std::optional<int> resolveDebrisMaterial(float material, int defaultMaterial);

// The simulation's "seed" for the n-th frame with debris (n counts from 1):
// (n mod 9973) x 0.61803 + 1, the modulo taken on n as unsigned.
float debrisSeed(std::int32_t frameCount);

// The simulation's "mCollide": the collide parameter times the row's own
// strength, so either can turn every collision off.
inline float debrisCollision(float collide, const DebrisMaterial& material) { return collide * material.mCollide; }

// The debris clock advanced by dt, kept in [0, 4096).
float advanceDebrisClock(float clock, float dt);

}  // namespace orin
