// The debris layer in the frame: when it runs ("Material" not "None",
// "Debris" above 0.001), what its pieces keep while it is off or the output
// size changes, and that a GL release starts them all dead again. A fast
// disc sheds pieces; a still one sheds none (no drips for "Solid").
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EffectHarness.h"

namespace orin::pipetest {
namespace {

constexpr Rgba8 kPieceGrey{160, 160, 160, 255};
constexpr float kNone = 0.0f, kSolid = 3.0f;  // "Material" labels 0 and 3

// The four state textures of the 96 pieces, newest copy, as read back.
std::vector<Readback<float>> stateOf(const DebrisStage& debris) {
    std::vector<Readback<float>> state;
    for (int layer = 0; layer < 4; ++layer) state.push_back(readFloats(debris.state().newest(layer)));
    return state;
}
int livingPieces(const DebrisStage& debris) {
    const Readback<float> s1 = readFloats(debris.state().newest(1));
    int living = 0;
    for (int i = 0; i < DebrisStage::kPieces; ++i) living += s1.at(i, 0, 0) > 0.0f;
    return living;
}

class DebrisLayerGpuTest : public EffectHarness {
protected:
    void startCase(float material, float amount) {
        startFreshEffect();
        // The render pass walks every piece for every output pixel: a small
        // output keeps it cheap, and the fields stay 480 x 270 at 16:9.
        resizeViewport(160, 90);
        setParameter("Material", material);
        setParameter("Debris", amount);
    }
    // A disc sweeping across the picture: the body moves fast everywhere.
    [[nodiscard]] bool sweep(int frames) {
        for (int i = 0; i < frames; ++i)
            if (!runFrame(disc(300 + 10 * step_++, 270, 110, kPieceGrey), seconds_ += kFrame)) return false;
        return true;
    }
    [[nodiscard]] bool stand(int frames) {
        for (int i = 0; i < frames; ++i)
            if (!runFrame(disc(300 + 10 * step_, 270, 110, kPieceGrey), seconds_ += kFrame)) return false;
        return true;
    }

    int step_ = 0;
    double seconds_ = 30.0;
};

TEST_F(DebrisLayerGpuTest, RunsOnlyWithAMaterialAndSomeDebris) {
    struct Case {
        const char* what;
        float material, amount;
        bool runs;
    };
    const Case cases[] = {
        {"Material None", kNone, 1.0f, false},
        {"Debris 0", kSolid, 0.0f, false},
        {"Debris 0.001 is still off", kSolid, 0.001f, false},
        {"Debris 0.0011", kSolid, 0.0011f, true},
        {"Auto", 1.0f, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startCase(c.material, c.amount);
        ASSERT_TRUE(sweep(2));
        EXPECT_EQ(debris().frameCount(), c.runs ? 2 : 0);
        EXPECT_EQ(debris().state().ready(), c.runs);
    }
}

TEST_F(DebrisLayerGpuTest, APerformerSweepingByShedsPiecesAndAStillOneDoesNot) {
    startCase(kSolid, 1.0f);
    ASSERT_TRUE(stand(8));
    EXPECT_EQ(livingPieces(debris()), 0) << "a still performer sheds nothing";
    ASSERT_TRUE(sweep(6));
    EXPECT_GT(livingPieces(debris()), 0);
}

TEST_F(DebrisLayerGpuTest, PiecesWaitWhileTheLayerIsOffAndCarryOnAfter) {
    startCase(kSolid, 1.0f);
    ASSERT_TRUE(sweep(8));
    ASSERT_GT(livingPieces(debris()), 0);
    const std::vector<Readback<float>> before = stateOf(debris());
    const std::int32_t framesBefore = debris().frameCount();

    setParameter("Material", kNone);
    ASSERT_TRUE(sweep(3));
    EXPECT_EQ(debris().frameCount(), framesBefore);
    const std::vector<Readback<float>> during = stateOf(debris());
    for (int layer = 0; layer < 4; ++layer) EXPECT_EQ(during[layer].values, before[layer].values) << "s" << layer;

    setParameter("Material", kSolid);
    ASSERT_TRUE(stand(1));
    EXPECT_EQ(debris().frameCount(), framesBefore + 1);
    const Readback<float> lifeBefore = before[1], lifeAfter = readFloats(debris().state().newest(1));
    for (int i = 0; i < DebrisStage::kPieces; ++i) {
        if (lifeBefore.at(i, 0, 0) <= 0.05f) continue;
        EXPECT_LT(lifeAfter.at(i, 0, 0), lifeBefore.at(i, 0, 0)) << "piece " << i;
    }
}

TEST_F(DebrisLayerGpuTest, ANewOutputSizeKeepsThePieces) {
    startCase(kSolid, 1.0f);
    ASSERT_TRUE(sweep(8));
    const int living = livingPieces(debris());
    ASSERT_GT(living, 0);
    resizeViewport(120, 90);  // another size and aspect: new fields and a new picture
    ASSERT_TRUE(stand(1));
    EXPECT_GT(livingPieces(debris()), 0) << "the pieces carry on in normalised coordinates";
}

TEST_F(DebrisLayerGpuTest, AfterAGlReleaseAllPiecesStartDead) {
    startCase(kSolid, 1.0f);
    ASSERT_TRUE(sweep(8));
    ASSERT_GT(livingPieces(debris()), 0);
    const std::int32_t framesBefore = debris().frameCount();
    reinitialiseGL();
    EXPECT_FALSE(debris().state().ready()) << "the release took the state";
    ASSERT_TRUE(stand(1));
    EXPECT_EQ(livingPieces(debris()), 0);
    EXPECT_EQ(debris().frameCount(), framesBefore + 1) << "the frame counter is not reset";
}

}  // namespace
}  // namespace orin::pipetest
