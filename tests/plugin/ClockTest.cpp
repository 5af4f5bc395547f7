// The standard uniforms a frame receives, read back from a probe effect that
// writes them into its output. The clock mode is fixed per process by
// FX_DEMO_CLOCK, so this file is built twice: once run with the variable set
// (host clock) and once without (elapsed clock).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "PluginFixture.h"

#ifndef ORIN_EXPECT_HOST_CLOCK
#error "build with ORIN_EXPECT_HOST_CLOCK=0 or 1"
#endif

namespace orin::testing {
namespace {

// The seven values in the order the probe writes them: the first pixel's RGBA, then three channels
// of the second pixel. The second pixel's alpha is not read.
struct Uniforms {
    float time, deltaTime, frame, bpm, phase, resolutionX, resolutionY;
};

class ClockTest : public PluginFixture {
protected:
    // A 2x1 RGBA32F target returns the probe's values as unrounded floats. A 1x1 image is the
    // single input the effect needs.
    void SetUp() override {
        PluginFixture::SetUp();
        open(clockProbeModulePath());
        instance = pluginHost->instantiate(2, 1);
        target = std::make_unique<host::HostFramebuffer>(2, 1, host::TargetFormat::RGBA32F);
        media::Image pixel(1, 1);
        input = std::make_unique<host::InputTexture>(host::InputTexture::fromImage(pixel));
    }
    // The instance goes before its input and target, and all of them before the fixture's own
    // teardown.
    void TearDown() override {
        instance.reset();
        input.reset();
        target.reset();
        PluginFixture::TearDown();
    }

    // Processes one frame and unpacks the first seven floats of the target.
    Uniforms frame() {
        expectCleanFrame(instance->process(*input, *target));
        const std::vector<float> texels = target->readFloats();
        return {texels[0], texels[1], texels[2], texels[3], texels[4], texels[5], texels[6]};
    }
    // Sets the host time and then processes, so the frame sees that time.
    Uniforms frameAt(double hostSeconds) {
        instance->setTime(hostSeconds);
        return frame();
    }

    std::unique_ptr<host::PluginInstance> instance;
    std::unique_ptr<host::HostFramebuffer> target;
    std::unique_ptr<host::InputTexture> input;
};

// Beat info is set once and holds across frames. The frame count runs 1, 2, 3 and the resolution
// is the 2x1 target.
TEST_F(ClockTest, FrameCountBeatAndResolution) {
    instance->setBeatInfo(128.0f, 0.25f);
    for (int n = 1; n <= 3; ++n) {
        const Uniforms u = frame();
        EXPECT_EQ(u.frame, float(n)) << "the first processed frame sends 1";
        EXPECT_FLOAT_EQ(u.bpm, 128.0f);
        EXPECT_FLOAT_EQ(u.phase, 0.25f);
        EXPECT_FLOAT_EQ(u.resolutionX, 2.0f);
        EXPECT_FLOAT_EQ(u.resolutionY, 1.0f);
    }
}

#if ORIN_EXPECT_HOST_CLOCK

// The expectations encode time as host seconds modulo 4096 (5000.5 gives 904.5). A forward jump is
// reported as a delta of at most 0.25. A step backwards, including the wrap from 4095.95 to 0.01,
// gives a delta of 0.
TEST_F(ClockTest, HostTimeDrivesTime) {
    struct Step {
        double hostSeconds;
        float time, deltaTime;
    };
    const Step steps[] = {
        {5000.5, 904.5f, 0.25f},  // modulo 4096; the jump from 0 is limited
        {5000.5 + 0.02, 904.52f, 0.02f},
        {4990.0, 894.0f, 0.0f},   // the host's timeline looped backwards
        {5000.0, 904.0f, 0.25f},  // ten seconds forward
        {8191.95, 4095.95f, 0.25f},
        {8192.01, 0.01f, 0.0f},   // wrapped at a multiple of 4096 s
    };
    for (const Step& step : steps) {
        const Uniforms u = frameAt(step.hostSeconds);
        EXPECT_NEAR(u.time, step.time, 2e-3f) << step.hostSeconds;
        EXPECT_NEAR(u.deltaTime, step.deltaTime, 2e-3f) << step.hostSeconds;
    }
}

// With no setTime call, time and delta stay at 0 on every frame.
TEST_F(ClockTest, WithoutSetTimeTheClockStandsAtZero) {
    for (int i = 0; i < 3; ++i) {
        const Uniforms u = frame();
        EXPECT_EQ(u.time, 0.0f);
        EXPECT_EQ(u.deltaTime, 0.0f);
    }
}

// The variable is removed after the first frame, yet the second frame still follows host time (20
// s). It is then put back so later tests in this process see it set.
TEST_F(ClockTest, ClearingTheVariableLaterChangesNothing) {
    frameAt(10.0);
    unsetenv("FX_DEMO_CLOCK");
    const Uniforms u = frameAt(20.0);
    EXPECT_NEAR(u.time, 20.0f, 1e-4f) << "the mode was fixed at the first frame";
    setenv("FX_DEMO_CLOCK", "", 1);
}

#else

// Time counts seconds since the instance was made, so host time 5000.5 is ignored and the first
// value lies between 0 and 30. The first delta equals the first time; later deltas are the
// difference between successive times.
TEST_F(ClockTest, ElapsedTimeSinceConstruction) {
    const Uniforms first = frameAt(5000.5);
    EXPECT_GT(first.time, 0.0f);
    EXPECT_LT(first.time, 30.0f) << "seconds since the instance was made, not host time";
    EXPECT_FLOAT_EQ(first.deltaTime, first.time) << "the first delta equals the first time";
    const Uniforms second = frameAt(5000.6);
    EXPECT_GE(second.time, first.time);
    EXPECT_NEAR(second.deltaTime, second.time - first.time, 1e-6f);
}

// Setting the variable after the first frame does not switch to host time: host time 3000 does not
// appear.
TEST_F(ClockTest, SettingTheVariableLaterChangesNothing) {
    frame();
    setenv("FX_DEMO_CLOCK", "1", 1);
    const Uniforms u = frameAt(3000.0);
    EXPECT_LT(u.time, 30.0f) << "the mode was fixed at the first frame";
    unsetenv("FX_DEMO_CLOCK");
}

#endif

}  // namespace
}  // namespace orin::testing
