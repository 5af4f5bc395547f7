// The frame pipeline's arithmetic: field size, render scale, big-output rule,
// frame delta, stabilisation blend, motion decay and the bar clock.
#include <gtest/gtest.h>

#include <cmath>

#include "pipeline/FrameMath.h"

namespace orin {
namespace {

TEST(FieldHeight, FollowsViewportAspectWithMinimum) {
    struct Case {
        int width, height, expected;
    };
    const Case cases[] = {
        {1920, 1080, 270},  // 16:9
        {1080, 1920, 853},  // portrait: 853.33 rounds down
        {4000, 100, 16},    // 12 raised to the minimum
        {640, 480, 360},
        {0, 0, 480},  // a zero viewport counts as 1 x 1
        {960, 1, 16},
        {481, 1, 16},
        {3, 1, 160},
        {6, 1, 80},
        {64, 1, 16},  // 7.5 would round to 8; the minimum holds
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldHeightFor(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

TEST(FieldHeight, RoundsHalfAwayFromZero) {
    // 480 * 1 / 64 = 7.5 -> 8, then raised to 16; 480 * 33 / 960 = 16.5 -> 17.
    EXPECT_EQ(fieldHeightFor(960, 33), 17);
}

TEST(RenderScale, FixedOptionsAndAuto) {
    struct Case {
        float option;
        int width, height;
        float expected;
    };
    const Case cases[] = {
        {1.0f, 7680, 4320, 1.0f},   // "Full" is full whatever the size
        {2.0f, 1920, 1080, 0.75f},  // "75%"
        {3.0f, 1920, 1080, 0.5f},   // "50%"
        {2.6f, 1920, 1080, 0.5f},   // rounded to the nearest option
        {0.0f, 3840, 2160, 1.0f},   // "Auto" leaves 4K alone (scale 1 >= 0.92)
        {0.0f, 5120, 2880, 0.75f},
        {0.0f, 7680, 4320, 0.5f},
        {0.0f, 4000, 2300, 1.0f},  // 0.9495: under the budget but not below 0.92
        {7.0f, 7680, 4320, 0.5f},  // an unknown value counts as "Auto"
        {0.0f, 1, 1, 1.0f},        // one pixel: no scaling
        {0.0f, 0, 0, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(renderScaleFor(c.option, c.width, c.height), c.expected, 1e-6f)
            << "option " << c.option << " at " << c.width << "x" << c.height;
}

TEST(RenderScale, ScaledDimensionsNeverBelowSixteen) {
    EXPECT_EQ(scaledDimension(1920, 0.5f), 960);
    EXPECT_EQ(scaledDimension(1080, 0.5f), 540);
    EXPECT_EQ(scaledDimension(1080, 0.75f), 810);
    EXPECT_EQ(scaledDimension(20, 0.5f), 16);
    EXPECT_EQ(scaledDimension(0, 1.0f), 16);
    EXPECT_TRUE(usesReducedScale(0.75f));
    EXPECT_FALSE(usesReducedScale(0.9995f));
}

TEST(BigOutput, StrictlyAboveFourMillionPixelsAndOnlyWithGenericInertia) {
    EXPECT_FALSE(isBigOutput(true, 2000, 2000));
    EXPECT_TRUE(isBigOutput(true, 2001, 2000));
    EXPECT_FALSE(isBigOutput(false, 4000, 4000));
    // The product is taken in double: no int overflow at huge sizes.
    EXPECT_TRUE(isBigOutput(true, 70000, 70000));
}

TEST(FrameDelta, ClampsAndFallsBack) {
    struct Step {
        double now;
        float expected;
    };
    double last = -1.0;
    const Step steps[] = {
        {10.0, 1.0f / 60.0f},      // first frame: no history
        {10.0, 1.0f / 60.0f},      // time standing still
        {11.0, 0.06666667f},       // a one-second jump is limited to 1/15
        {11.001, 1.0f / 240.0f},   // a tiny step is raised to 1/240
        {11.021, 0.02f},           // a normal step passes
        {5.0, 1.0f / 60.0f},       // a step backwards
        {5.0 + 1.0 / 30.0, 1.0f / 30.0f},
    };
    for (const Step& step : steps) {
        EXPECT_NEAR(advanceFrameDelta(last, step.now), step.expected, 1e-6f) << "at " << step.now;
        EXPECT_EQ(last, step.now);
    }
}

TEST(FrameDelta, NonFiniteHostTimeRestarts) {
    double last = 3.0;
    EXPECT_FLOAT_EQ(advanceFrameDelta(last, std::nan("")), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(advanceFrameDelta(last, 4.0), 1.0f / 60.0f);  // no history after the break
    EXPECT_NEAR(advanceFrameDelta(last, 4.02), 0.02f, 1e-6f);
}

TEST(StabilisationBlend, FollowsExponentialLawPerUnitTime) {
    // At 60 fps amin = 1 - 0.9 es: 0.28 at es 0.8.
    EXPECT_NEAR(stabilisationMinimumBlend(0.8f, 1.0f / 60.0f), 0.28f, 1e-6f);
    // At 30 fps two 60 fps steps: 1 - 0.72^2.
    EXPECT_NEAR(stabilisationMinimumBlend(0.8f, 1.0f / 30.0f), 1.0f - 0.72f * 0.72f, 1e-6f);
    EXPECT_FLOAT_EQ(stabilisationMinimumBlend(0.0f, 1.0f / 60.0f), 1.0f);
    // The mask stabilisation copies outright when smoothing is off.
    EXPECT_FLOAT_EQ(maskStabilisationMinimumBlend(0.001f, 1.0f / 60.0f), 1.0f);
    EXPECT_NEAR(maskStabilisationMinimumBlend(0.8f, 1.0f / 60.0f), 0.28f, 1e-6f);
}

TEST(MotionDecay, FadesPerUnitTimeWhateverTheFrameRate) {
    struct Case {
        float decay, frameDt;
        double expected;
        const char* what;
    };
    const Case cases[] = {
        {0.92f, 1.0f / 60.0f, 0.92, "60 fps: the setting is the fade per frame"},
        {0.92f, 1.0f / 30.0f, 0.8464, "30 fps: two 60 fps frames"},
        {0.92f, 1.0f / 15.0f, 0.92 * 0.92 * 0.92 * 0.92, "15 fps, the longest frame delta: four"},
        {0.92f, 1.0f / 240.0f, std::pow(0.92, 0.25), "240 fps, the shortest: a quarter"},
        {0.0f, 1.0f / 30.0f, 0.0, "no trail"},
        {-0.5f, 1.0f / 60.0f, 0.0, "below range counts as no trail"},
        {1.0f, 1.0f / 60.0f, 0.999, "limited below 1, so that a trail always fades"},
        {1.0f, 1.0f / 30.0f, 0.999 * 0.999, "the limit per 60 fps frame"},
    };
    for (const Case& c : cases) EXPECT_NEAR(motionDecayPerFrame(c.decay, c.frameDt), c.expected, 1e-6) << c.what;
}

TEST(WarmUp, TwoFramesColdAfterArming) {
    WarmUpCounter counter;
    EXPECT_FLOAT_EQ(counter.warm(), 1.0f);
    counter.arm();
    const float expected[] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (float warm : expected) {
        EXPECT_FLOAT_EQ(counter.warm(), warm);
        counter.countDrawn();
    }
}

TEST(BarClock, CountsWrapsOnlyWhenPhaseFallsMoreThanHalfABar) {
    BarClock clock;
    struct Step {
        float phase, expected;
    };
    const Step steps[] = {
        {0.95f, 0.95f}, {0.05f, 1.05f},  // wrapped into the next bar
        {0.6f, 1.6f},   {0.2f, 1.2f},    // 0.1 is not above 0.2: no new bar
        {0.2f, 1.2f},                    // a stopped transport stands still
        {0.9f, 1.9f},   {0.3f, 2.3f},
    };
    for (const Step& step : steps) EXPECT_NEAR(clock.advance(step.phase), step.expected, 1e-6f) << step.phase;
}

}  // namespace
}  // namespace orin
