// The debris material table and the per-frame values derived from the
// parameters: which row "Material" picks, the seed sequence and the clock.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>

#include "debris/DebrisMaterials.h"

namespace orin {
namespace {

TEST(DebrisMaterials, RowsArePackedInTheUniformOrder) {
    EXPECT_EQ(sizeof(DebrisMaterial), 92u);
    EXPECT_EQ(offsetof(DebrisMaterial, mShape), 18u * 4);
    EXPECT_EQ(offsetof(DebrisMaterial, mCollide), 22u * 4);
    EXPECT_EQ(sizeof(kDebrisMaterials), 920u);
}

TEST(DebrisMaterials, EachRowDrawsItsShapeWithSaneSizes) {
    // "Water" and "Viscous" share the drop; every other row has a shape of its own.
    const int shapes[kDebrisMaterialCount] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
    for (int row = 0; row < kDebrisMaterialCount; ++row) {
        SCOPED_TRACE(row);
        const DebrisMaterial& m = kDebrisMaterials[row];
        EXPECT_EQ(m.mShape, shapes[row]);
        EXPECT_LT(m.mSizeMin, m.mSizeMax);
        EXPECT_GT(m.mLife, 0.0f);
        EXPECT_GT(m.mTau, 0.0f);
    }
    // The rows the behaviour hangs on: gas rises, light never collides,
    // water and viscous drip, digital snaps to its grid, the fragment floats.
    EXPECT_EQ(kDebrisMaterials[5].mG, -0.9f);
    EXPECT_EQ(kDebrisMaterials[6].mCollide, 0.0f);
    EXPECT_EQ(kDebrisMaterials[3].mDrip, 1.0f);
    EXPECT_EQ(kDebrisMaterials[4].mDrip, 1.0f);
    EXPECT_EQ(kDebrisMaterials[9].mQuant, 1.0f);
    EXPECT_EQ(kDebrisMaterials[0].mG, 0.03f);
}

TEST(DebrisMaterials, MaterialValuePicksTheRow) {
    constexpr int kLeafPaper = 2;  // the effect's own row, for "Auto"
    struct Case {
        float material;
        std::optional<int> row;
    };
    const Case cases[] = {
        {0.0f, std::nullopt},   // "None"
        {0.49f, std::nullopt},  // rounds to "None"
        {0.5f, kLeafPaper},     // half away from zero: "Auto"
        {1.49f, kLeafPaper},
        {-3.0f, kLeafPaper},    // negative counts as "Auto"
        {2.0f, 0},              // "Fragment"
        {7.0f, 5},              // "Gas Fire"
        {11.0f, 9},             // "Digital"
        {12.0f, 9},             // beyond the list: the last row
        {500.0f, 9},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveDebrisMaterial(c.material, kLeafPaper), c.row) << c.material;
    EXPECT_EQ(resolveDebrisMaterial(1.0f, 7), 7) << "Auto takes the effect's row";
}

TEST(DebrisMaterials, CollisionNeedsBothTheParameterAndTheRow) {
    constexpr int kSolid = 1, kLight = 6;
    EXPECT_EQ(debrisCollision(1.0f, kDebrisMaterials[kSolid]), 1.0f);
    EXPECT_EQ(debrisCollision(0.5f, kDebrisMaterials[kSolid]), 0.5f);
    EXPECT_EQ(debrisCollision(0.0f, kDebrisMaterials[kSolid]), 0.0f) << "\"Collide\" 0 turns collisions off";
    EXPECT_EQ(debrisCollision(1.0f, kDebrisMaterials[kLight]), 0.0f) << "light never collides";
}

TEST(DebrisMaterials, SeedRepeatsEvery9973FramesWithDebris) {
    EXPECT_FLOAT_EQ(debrisSeed(1), 1.61803f) << "the first frame with debris";
    EXPECT_FLOAT_EQ(debrisSeed(2), 2.0f * 0.61803f + 1.0f);
    EXPECT_EQ(debrisSeed(9973), 1.0f);
    EXPECT_EQ(debrisSeed(9974), debrisSeed(1));
    EXPECT_EQ(debrisSeed(2 * 9973 + 5), debrisSeed(5));
    // The counter is taken as unsigned: past the int range it goes on.
    EXPECT_EQ(debrisSeed(-1), float(4294967295u % 9973u) * 0.61803f + 1.0f);
}

TEST(DebrisMaterials, ClockWrapsAt4096Seconds) {
    EXPECT_FLOAT_EQ(advanceDebrisClock(0.0f, 1.0f / 60.0f), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(advanceDebrisClock(4095.99f, 0.02f), 4095.99f + 0.02f - 4096.0f);
    EXPECT_LT(advanceDebrisClock(4095.99f, 0.02f), 1.0f);
}

}  // namespace
}  // namespace orin
