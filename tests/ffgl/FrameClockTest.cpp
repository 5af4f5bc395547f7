// The frame clock behind "time", "deltaTime" and "frame", in both modes.
#include <gtest/gtest.h>

#include <cmath>

#include "ffgl/FrameClock.h"

namespace ffgl {
namespace {

TEST(HostClock, FollowsHostTimeModulo4096) {
    struct Step {
        double hostTime;
        float time, deltaTime;
    };
    // One timeline, frame after frame.
    const Step steps[] = {
        {5000.5, 904.5f, 0.25f},          // first frame: a jump from 0, limited
        {5000.5 + 1.0 / 60, 904.5f + 1.0f / 60, 1.0f / 60},
        {5010.5, 914.5f, 0.25f},          // ten seconds forward: limited to 0.25
        {5005.0, 909.0f, 0.0f},           // timeline looped backwards
        {8191.9, 4095.9f, 0.25f},
        {8192.05, 0.05f, 0.0f},           // wrapped past a multiple of 4096
        {-1.5, -1.5f, 0.0f},              // fmod keeps the sign of the host time
        {std::nan(""), std::nanf(""), 0.0f},  // a NaN delta counts as no step
    };
    FrameClock clock;
    int frame = 0;
    for (const Step& step : steps) {
        clock.hostTime = step.hostTime;
        clock.advance(true, 0);
        ++frame;
        if (std::isnan(step.time))
            EXPECT_TRUE(std::isnan(clock.time));
        else
            EXPECT_NEAR(clock.time, step.time, 1e-3f) << "host time " << step.hostTime;
        EXPECT_NEAR(clock.deltaTime, step.deltaTime, 1e-4f) << "host time " << step.hostTime;
        EXPECT_EQ(clock.frame, frame);
    }
}

TEST(HostClock, StandsStillWithoutSetTime) {
    FrameClock clock;
    for (int i = 0; i < 3; ++i) clock.advance(true, 123456789);
    EXPECT_EQ(clock.time, 0.0f);
    EXPECT_EQ(clock.deltaTime, 0.0f);
    EXPECT_EQ(clock.frame, 3);
}

TEST(ElapsedClock, CountsSecondsSinceConstructionWithoutClamp) {
    FrameClock clock;
    clock.startInstantNs = 1'000'000'000'000LL;
    clock.advance(false, clock.startInstantNs + 1'500'000'000LL);
    EXPECT_FLOAT_EQ(clock.time, 1.5f);
    EXPECT_FLOAT_EQ(clock.deltaTime, 1.5f) << "the first delta equals the first time";
    clock.advance(false, clock.startInstantNs + 4'000'000'000LL);
    EXPECT_FLOAT_EQ(clock.deltaTime, 2.5f) << "no clamp in this mode";
    clock.advance(false, clock.startInstantNs + 3'000'000'000LL);  // system clock set back
    EXPECT_FLOAT_EQ(clock.deltaTime, -1.0f);
    EXPECT_EQ(clock.frame, 3);
}

}  // namespace
}  // namespace ffgl
