// The mask stabilisation over several frames: warm-up copies after the field
// is (re)allocated, then per-channel smoothing at least amin of the way.
// "Scope" is "Full Frame", so no input stabilisation runs, r, g and b stay 1
// and a is the luma of the uniform opaque grey input, which the tests step.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EffectHarness.h"
#include "FieldFormulas.h"

namespace orin::pipetest {
namespace {

constexpr int kSmallStepGrey = 13;  // a step of 0.051: below 0.06, so it moves exactly amin of the way
const double kSmallStep = kSmallStepGrey / 255.0;

// A smoothed value carries the rounding of its stored inputs (this frame's
// mask and the previous field) and of its own store.
double smoothedTolerance(double expected) { return halfFloatTolerance(expected, 2); }

class MaskStabilisationGpuTest : public EffectHarness {
protected:
    void startCase(float edgeSmooth) {
        startFreshEffect();
        setParameter("Scope", 0.0f);
        setParameter("Edge_Smooth", edgeSmooth);
    }

    // Runs one frame of a uniform opaque grey and checks the whole field's a.
    void expectLumaAfterFrame(int grey, double seconds, double expected, const std::string& what) {
        ASSERT_TRUE(runFrame(uniformPicture({std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey), 255}),
                             seconds));
        expectChannel(newestMaskField(), kA, [expected](int, int) { return expected; }, smoothedTolerance, what);
    }
};

struct GreyFrame {
    double seconds;
    int grey;
    double expectedLuma;
    const char* what;
};

struct SmoothingCase {
    const char* name;
    float edgeSmooth;
    std::vector<GreyFrame> frames;
};

TEST_F(MaskStabilisationGpuTest, FollowsStepsByAtLeastTheMinimumBlend) {
    const double aminAt60 = minimumBlend(0.8, kFrame);
    const double aminAt30 = minimumBlend(0.8, 2 * kFrame);
    ASSERT_NEAR(aminAt60, 0.28, 1e-12);  // 1 - 0.9 * 0.8 at the nominal rate
    ASSERT_NEAR(aminAt30, 0.4816, 1e-12);

    const double v = kSmallStep;
    const double backDown = aminAt60 * v * (1.0 - aminAt60);
    const std::vector<SmoothingCase> cases = {
        {"60 fps at Edge_Smooth 0.8",
         0.8f,
         {
             {10.0, kSmallStepGrey, v, "first warm-up frame copies"},
             {10.0 + kFrame, 0, 0.0, "second warm-up frame copies"},
             {10.0 + 2 * kFrame, kSmallStepGrey, aminAt60 * v, "small step from 0 moves amin of the way"},
             {10.0 + 3 * kFrame, 0, backDown, "small step back also moves amin of the way"},
             {10.0 + 4 * kFrame, 255, 1.0, "a step of 0.35 or more is taken at once"},
             {10.0 + 5 * kFrame, 0, 0.0, "and so is the step back"},
             {10.0 + 6 * kFrame, 51, (aminAt60 + smoothstep(0.06, 0.35, 0.2)) * 0.2,
              "a step of 0.2 adds its smoothstep to amin"},
         }},
        {"Edge_Smooth 0 takes every frame as it comes",
         0.0f,
         {
             {10.0, kSmallStepGrey, v, "warm-up"},
             {10.0 + kFrame, 0, 0.0, "warm-up"},
             {10.0 + 2 * kFrame, kSmallStepGrey, v, "small step up taken whole"},
             {10.0 + 3 * kFrame, 0, 0.0, "small step down taken whole"},
             {10.0 + 4 * kFrame, 51, 0.2, "mid-size step taken whole"},
         }},
        // The smoothing of a frame runs before the frame delta is updated, so
        // it blends with the delta of the previous frame.
        {"a change of frame rate reaches the blend one frame later",
         0.8f,
         {
             {20.0, kSmallStepGrey, v, "warm-up"},
             {20.0 + kFrame, 0, 0.0, "warm-up"},
             {20.0 + 2 * kFrame, kSmallStepGrey, aminAt60 * v, "60 fps"},
             {20.0 + 4 * kFrame, 0, backDown, "first frame after a 1/30 s gap still blends at the 60 fps rate"},
             {20.0 + 5 * kFrame, kSmallStepGrey, backDown + aminAt30 * (v - backDown),
              "next frame blends at the 30 fps rate"},
         }},
    };

    for (const SmoothingCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCase(c.edgeSmooth);
        for (const GreyFrame& frame : c.frames) {
            SCOPED_TRACE(frame.what);
            expectLumaAfterFrame(frame.grey, frame.seconds, frame.expectedLuma, frame.what);
            if (HasFatalFailure()) return;
        }
    }
}

struct ResizeCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    int fieldHeight;
    std::vector<double> lumaAfterResize;  // the three frames after the resize
};

TEST_F(MaskStabilisationGpuTest, ResizeToAnotherAspectRestartsTheWarmUp) {
    const double amin = minimumBlend(0.8, kFrame);
    const double v = kSmallStep;
    // Frames before the resize: two warm-up copies of 0, then a small step
    // up, which shows the smoothing is running.
    const double beforeResize = amin * v;
    const double keptFirst = maskStabilised(beforeResize, v, amin);
    const double keptSecond = maskStabilised(keptFirst, 0.0, amin);
    const double keptThird = maskStabilised(keptSecond, v, amin);
    const std::vector<ResizeCase> cases = {
        {"4:3 viewport: the field grows to 360 rows and copies for two frames",
         480, 360, 360, {v, 0.0, amin * v}},
        {"16:9 viewport of another size: same field, history kept", 240, 135, kFieldHeight,
         {keptFirst, keptSecond, keptThird}},
    };
    const int greyAfterResize[] = {kSmallStepGrey, 0, kSmallStepGrey};

    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCase(0.8f);
        double seconds = 30.0;
        expectLumaAfterFrame(0, seconds, 0.0, "warm-up");
        expectLumaAfterFrame(0, seconds += kFrame, 0.0, "warm-up");
        expectLumaAfterFrame(kSmallStepGrey, seconds += kFrame, beforeResize, "smoothing before the resize");
        if (HasFatalFailure()) return;

        resizeViewport(c.width, c.height);
        for (int i = 0; i < 3; ++i) {
            expectLumaAfterFrame(greyAfterResize[i], seconds += kFrame, c.lumaAfterResize[std::size_t(i)],
                                 "frame " + std::to_string(i + 1) + " after the resize");
            if (HasFatalFailure()) return;
        }
        EXPECT_EQ(pipeline().fieldHeight(), c.fieldHeight);
        EXPECT_EQ(pipeline().maskField().newest().height(), c.fieldHeight);
        EXPECT_EQ(pipeline().maskField().newest().width(), 480);
    }
}

}  // namespace
}  // namespace orin::pipetest
