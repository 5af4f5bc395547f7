// The motion-reveal history, read back from the newest reveal target (RGBA8,
// the stabilised input's size): a texel reveals only where at least three of
// the nine samples around it changed, nothing during warm-up, and the
// history fades by "Motion_Decay" while spreading to its neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EffectHarness.h"
#include "FieldFormulas.h"

namespace orin::pipetest {
namespace {

constexpr Rgba8 kBlack{0, 0, 0, 255};
constexpr Rgba8 kWhite{255, 255, 255, 255};

// An opaque black picture with white texels in the square [x0, x0 + size) x
// [y0, y0 + size) (GL rows).
media::Image squareOn(int x0, int y0, int size) {
    return paintPicture(kInputWidth, kInputHeight, [=](int x, int y) {
        const bool inside = x >= x0 && x < x0 + size && y >= y0 && y < y0 + size;
        return inside ? kWhite : kBlack;
    });
}

class RevealHistoryGpuTest : public EffectHarness {
protected:
    // Motion reveal on; the stabilisation runs for it at the input's size.
    void SetUp() override {
        EffectHarness::SetUp();
        startCase();
    }
    // A fresh instance with motion reveal on.
    void startCase() {
        startFreshEffect();
        setParameter("Motion_Mode", 1.0f);
        setParameter("Motion", 1.0f);
        setParameter("Motion_Sens", 0.6f);   // threshold 0.074
        setParameter("Motion_Decay", 0.92f);
    }

    // Frames of the still black picture until both warm-ups are over,
    // `step` seconds apart.
    void settle(double step = kFrame) {
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(runFrame(uniformPicture(kBlack), seconds_ += step));
    }

    double seconds_ = 10.0;
};

TEST_F(RevealHistoryGpuTest, IsolatedChangesAreNoiseAndBlocksReveal) {
    settle();
    // One changed texel at (100, 100) and a changed 3 x 3 block centred on (300, 200).
    const media::Image changed = paintPicture(kInputWidth, kInputHeight, [](int x, int y) {
        const bool single = x == 100 && y == 100;
        const bool block = std::abs(x - 300) <= 1 && std::abs(y - 200) <= 1;
        return single || block ? kWhite : kBlack;
    });
    ASSERT_TRUE(runFrame(changed, seconds_ += kFrame));
    const Readback<std::uint8_t> reveal = newestRevealField();
    ASSERT_EQ(reveal.width, kInputWidth);
    ASSERT_EQ(reveal.height, kInputHeight);

    struct Probe {
        int x, y;
        int raw;  // 0..255, in g
        const char* what;
    };
    // n = changed samples among the nine around the texel; raw = smoothstep(2.5, 5, n).
    auto rawFor = [](int n) {
        const double t = std::clamp((n - 2.5) / 2.5, 0.0, 1.0);
        return int(std::lround(t * t * (3 - 2 * t) * 255));
    };
    const Probe probes[] = {
        {100, 100, rawFor(1), "a single changed texel (n = 1)"},
        {300, 200, rawFor(9), "centre of the block (n = 9)"},
        {301, 201, rawFor(4), "corner of the block (n = 4)"},
        {302, 200, rawFor(3), "beside the block (n = 3)"},
        {303, 200, rawFor(0), "two texels away"},
    };
    for (const Probe& probe : probes) {
        EXPECT_NEAR(reveal.at(probe.x, probe.y, 1), probe.raw, 1) << probe.what;
        EXPECT_NEAR(reveal.at(probe.x, probe.y, 0), probe.raw, 1) << probe.what << ": history takes the new motion";
    }
}

TEST_F(RevealHistoryGpuTest, NothingRevealsDuringWarmUp) {
    // The picture changes every frame from the start; the first two frames
    // have no trustworthy history.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(runFrame(squareOn(200 + 20 * frame, 200, 20), seconds_ += kFrame));
        const Readback<std::uint8_t> reveal = newestRevealField();
        int moving = 0;
        for (int y = 0; y < reveal.height; ++y)
            for (int x = 0; x < reveal.width; ++x) moving += reveal.at(x, y, 1) != 0;
        EXPECT_EQ(moving, 0) << "frame " << frame;
    }
    ASSERT_TRUE(runFrame(squareOn(240, 200, 20), seconds_ += kFrame));
    EXPECT_EQ(newestRevealField().at(250, 210, 1), 255) << "the third frame compares two real frames";
}

TEST_F(RevealHistoryGpuTest, HistoryFadesAndSpreads) {
    for (const FadeRate& c : kFadeRates) {
        SCOPED_TRACE(c.what);
        startCase();
        settle(c.step);
        ASSERT_TRUE(runFrame(squareOn(300, 200, 40), seconds_ += c.step));
        ASSERT_EQ(newestRevealField().at(320, 220, 0), 255);
        // Still again: no new motion. Inside the block the blurred history
        // is 1, so it fades by the decay per frame; the 8-bit target rounds
        // each step.
        double expected = 1.0;
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_TRUE(runFrame(squareOn(300, 200, 40), seconds_ += c.step));
            expected = std::round(expected * c.decay * 255) / 255;
            const Readback<std::uint8_t> reveal = newestRevealField();
            EXPECT_NEAR(reveal.at(320, 220, 0) / 255.0, expected, 1.5 / 255) << "frame " << frame;
            EXPECT_EQ(reveal.at(320, 220, 1), 0) << "no raw motion on a still picture";
        }
        // Two texels outside the block's edge the blur has carried some history.
        EXPECT_GT(newestRevealField().at(341, 220, 0), 0);
    }
}

}  // namespace
}  // namespace orin::pipetest
