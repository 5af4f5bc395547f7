// The motion field read back from its newest target: raw motion follows the
// luma change between two frames through the "Motion_Sens" thresholds, the
// history fades by "Motion_Decay" while spreading to its four neighbours,
// and the two warm-up frames after allocation record the luma but no motion.
// "Edge_Smooth" is 0, so the passes sample the host's input directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "EffectHarness.h"
#include "FieldFormulas.h"

namespace orin::pipetest {
namespace {


Rgba8 grey(int value) { return {std::uint8_t(value), std::uint8_t(value), std::uint8_t(value), 255}; }

// Raw motion for a luma change at "Motion_Sens" sens.
double rawMotion(double sens, double lumaChange) {
    const double low = 0.14 + (0.012 - 0.14) * sens;
    return smoothstep(low, low * 2.5 + 0.02, std::abs(lumaChange));
}

class MotionFieldGpuTest : public EffectHarness {
protected:
    void startCase(float sens) {
        startFreshEffect();
        setParameter("Edge_Smooth", 0.0f);
        setParameter("Motion_Sens", sens);
        setParameter("Motion_Decay", 0.92f);
    }
    // Frames of a still picture until the warm-up is over, `step` seconds apart.
    void settleOn(const media::Image& picture, double step = kFrame) {
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(runFrame(picture, seconds_ += step));
    }
    Readback<float> motionField() const { return readFloats(pipeline().motionField().newest()); }

    double seconds_ = 5.0;
};

TEST_F(MotionFieldGpuTest, RawMotionFollowsTheSensitivityThresholds) {
    struct Case {
        float sens;
        int from, to;  // grey levels of the whole picture before and after
        const char* what;
    };
    // Thresholds (lower, upper): 0.14 / 0.37 at sens 0, 0.0632 / 0.178 at
    // 0.6, 0.012 / 0.05 at 1.
    const Case cases[] = {
        {0.0f, 40, 140, "0.392 above the upper threshold"},
        {0.0f, 40, 74, "0.133 below the lower threshold"},
        {0.0f, 40, 104, "0.251 between them"},
        {0.6f, 100, 147, "0.184 above"},
        {0.6f, 100, 115, "0.0588 below"},
        {0.6f, 147, 118, "0.114 between, a fall"},
        {1.0f, 200, 213, "0.051 above"},
        {1.0f, 200, 197, "0.0118 below"},
        {1.0f, 200, 207, "0.0275 between"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sens) + ": " + c.what);
        startCase(c.sens);
        settleOn(uniformPicture(grey(c.from)));
        // The previous luma as the field stored it (a half float): between
        // the thresholds the slope of the smoothstep magnifies its rounding.
        const double previousLuma = motionField().at(0, 0, kB);
        ASSERT_NEAR(previousLuma, c.from / 255.0, 1e-3);
        ASSERT_TRUE(runFrame(uniformPicture(grey(c.to)), seconds_ += kFrame));
        const Readback<float> field = motionField();
        const double raw = rawMotion(c.sens, c.to / 255.0 - previousLuma);
        auto tolerance = [](double expected) { return halfFloatTolerance(expected, 1) + 1e-4; };
        expectChannel(field, kG, [raw](int, int) { return raw; }, tolerance, "raw motion");
        expectChannel(field, kR, [raw](int, int) { return raw; }, tolerance, "history takes the raw motion");
        expectChannel(field, kB, [&c](int, int) { return c.to / 255.0; },
                      [](double expected) { return halfFloatTolerance(expected, 1); }, "luma");
        expectChannel(field, kA, [](int, int) { return 1.0; }, [](double) { return 0.0; }, "alpha");
    }
    EXPECT_NEAR(rawMotion(0.6, 0.0632), 0.0, 1e-4);
    EXPECT_NEAR(rawMotion(0.6, 0.178), 1.0, 1e-4);
}

TEST_F(MotionFieldGpuTest, HistoryFadesByTheDecayAndSpreadsToItsNeighbours) {
    for (const FadeRate& c : kFadeRates) {
        SCOPED_TRACE(c.what);
        startCase(0.6f);
        const media::Image black = uniformPicture(grey(0));
        settleOn(black, c.step);
        // One field texel (2 x 2 input texels) turns white; the four taps of
        // its neighbours fall outside it.
        constexpr int kX = 200, kY = 100;
        const media::Image spot = paintPicture(kInputWidth, kInputHeight, [](int x, int y) {
            return x / 2 == kX && y / 2 == kY ? grey(255) : grey(0);
        });
        ASSERT_TRUE(runFrame(spot, seconds_ += c.step));
        ASSERT_NEAR(motionField().at(kX, kY, kR), 1.0, 1e-3);
        ASSERT_EQ(motionField().at(kX + 1, kY, kR), 0.0);

        // Still from here: no raw motion. The spot keeps half of itself, the
        // other half is the mean of its empty neighbours, and fades by the
        // decay; each neighbour takes half of a quarter of the spot.
        ASSERT_TRUE(runFrame(spot, seconds_ += c.step));
        const Readback<float> field = motionField();
        EXPECT_NEAR(field.at(kX, kY, kR), 0.5 * c.decay, halfFloatTolerance(0.5 * c.decay, 2));
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
            EXPECT_NEAR(field.at(kX + dx, kY + dy, kR), 0.5 * 0.25 * c.decay, halfFloatTolerance(0.125 * c.decay, 2));
        // Only rounding in the neighbours' sample positions reaches a diagonal.
        EXPECT_NEAR(field.at(kX + 1, kY + 1, kR), 0.0, 1e-4) << "diagonal neighbours take nothing";
        EXPECT_EQ(field.at(kX, kY, kG), 0.0) << "no raw motion on a still picture";
    }
}

TEST_F(MotionFieldGpuTest, WarmUpRecordsLumaButNoMotion) {
    startCase(1.0f);
    // The picture changes every frame from the first; the first two frames
    // have no trustworthy previous luma.
    const int greys[] = {30, 230, 30};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_TRUE(runFrame(uniformPicture(grey(greys[frame])), seconds_ += kFrame));
        const Readback<float> field = motionField();
        const double raw = frame < 2 ? 0.0 : 1.0;
        expectChannel(field, kG, [raw](int, int) { return raw; }, [](double) { return 1e-3; }, "raw motion");
        expectChannel(field, kB, [&](int, int) { return greys[frame] / 255.0; },
                      [](double expected) { return halfFloatTolerance(expected, 1); }, "luma");
    }
}

}  // namespace
}  // namespace orin::pipetest
