// What the main pass hands the effect's program, read through the host
// boundary from a probe module built on the framework (WiringProbeEffect),
// which writes its uniforms and the sizes of the textures on its samplers
// into an RGBA32F target: the bar clock from the host's beat info, the
// resolution of the target it draws into, the field texel, maxUV of a padded
// input, the fields on their units, and the inertia field with
// "fxInertiaPre" only for outputs above 4,000,000 pixels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "PluginFixture.h"

namespace orin::testing {
namespace {

constexpr int kColumns = 24;
using Probe = std::array<std::array<float, 4>, kColumns>;

// Columns of the probe's output.
enum Column { kClock = 0, kTexelAndMaxUV, kMaskAndMotionSizes, kPhysAndRevealSizes, kInertiaAndInputSizes,
              kMotionContent };
// At half scale a host pixel shows the scene's pixel at half its column:
// host column 20 is scene column 10, clear of the others.
constexpr int kResolutionAtHalfScale = 20;

class MainPassWiringTest : public PluginFixture {
protected:
    void SetUp() override {
        PluginFixture::SetUp();
        open(wiringProbeModulePath());
    }

    struct Session {
        std::unique_ptr<host::PluginInstance> instance;
        std::unique_ptr<host::HostFramebuffer> target;
        std::unique_ptr<host::InputTexture> input;
    };

    // An instance with an RGBA32F host target of the output size and a
    // `inputWidth` x `inputHeight` input padded by 5 x 3 texels.
    Session start(std::uint32_t width, std::uint32_t height,
                  const std::vector<std::pair<std::string, std::string>>& parameters, std::uint32_t inputWidth = 64,
                  std::uint32_t inputHeight = 36) {
        Session session;
        session.instance = pluginHost->instantiate(width, height);
        for (const auto& [name, text] : parameters) session.instance->setParameterFromText(name, text);
        session.target = std::make_unique<host::HostFramebuffer>(width, height, host::TargetFormat::RGBA32F);
        session.input = std::make_unique<host::InputTexture>(host::InputTexture::fromImage(
            media::makeDemoFrame(inputWidth, inputHeight, 1.0, media::DemoKind::Alpha), 5, 3));
        return session;
    }

    // One frame with the host's bar phase; the first kColumns pixels of the
    // bottom row as the probe wrote them.
    Probe frame(Session& session, float barPhase, double seconds = 1.0) {
        session.instance->setTime(seconds);
        session.instance->setBeatInfo(120.0f, barPhase);
        expectCleanFrame(session.instance->process(*session.input, *session.target));
        Probe probe{};
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, session.target->framebuffer());
        glReadPixels(0, 0, kColumns, 1, GL_RGBA, GL_FLOAT, probe.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
        return probe;
    }
};

TEST_F(MainPassWiringTest, BeatClockCountsBarsFromTheHostsPhase) {
    struct Case {
        const char* what;
        std::vector<float> phases;
        std::vector<float> clock;
    };
    const Case cases[] = {
        {"a bar wraps", {0.95f, 0.05f}, {0.95f, 1.05f}},
        {"a step back of less than half a bar is not a new bar", {0.6f, 0.2f}, {0.6f, 0.2f}},
        {"a stopped transport", {0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}},
        {"bars keep counting", {0.9f, 0.1f, 0.95f, 0.05f}, {0.9f, 1.1f, 1.95f, 2.05f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session session = start(64, 36, {});
        for (std::size_t i = 0; i < c.phases.size(); ++i)
            EXPECT_NEAR(frame(session, c.phases[i], 1.0 + i / 60.0)[kClock][0], c.clock[i], 1e-6) << "frame " << i;
    }
}

TEST_F(MainPassWiringTest, UniformsAndFieldsOnTheirUnits) {
    // A 64 x 36 picture in a 69 x 39 texture; no stabilisation, so the
    // host's input is what the main pass samples.
    Session session = start(64, 36, {{"Render_Scale", "Full"}, {"Edge_Smooth", "0"}});
    Probe probe{};
    for (int i = 0; i < 3; ++i) probe = frame(session, 0.0f, 1.0 + i / 60.0);

    EXPECT_FLOAT_EQ(probe[kClock][1], 0.0f) << "fxInertiaPre: the nine taps are taken in the main pass";
    EXPECT_FLOAT_EQ(probe[kClock][2], 64.0f) << "resolution: the host's viewport";
    EXPECT_FLOAT_EQ(probe[kClock][3], 36.0f);
    EXPECT_FLOAT_EQ(probe[kTexelAndMaxUV][0], 1.0f / 480.0f);
    EXPECT_FLOAT_EQ(probe[kTexelAndMaxUV][1], 1.0f / 270.0f) << "a 16:9 viewport gives 270 field rows";
    EXPECT_FLOAT_EQ(probe[kTexelAndMaxUV][2], 64.0f / 69.0f);
    EXPECT_FLOAT_EQ(probe[kTexelAndMaxUV][3], 36.0f / 39.0f);
    const std::array<float, 4> fields = {480, 270, 480, 270};
    EXPECT_EQ(probe[kMaskAndMotionSizes], fields) << "maskField (unit 1) and motionField (unit 3)";
    EXPECT_EQ(probe[kPhysAndRevealSizes][0], 480.0f) << "physField (unit 5)";
    EXPECT_EQ(probe[kPhysAndRevealSizes][1], 270.0f);
    EXPECT_EQ(probe[kPhysAndRevealSizes][2], 1.0f) << "no reveal history yet: the empty texture";
    EXPECT_EQ(probe[kInertiaAndInputSizes][0], 1.0f) << "no inertia field at this size";
    EXPECT_EQ(probe[kInertiaAndInputSizes][2], 69.0f) << "the host's input on unit 0";
    EXPECT_EQ(probe[kInertiaAndInputSizes][3], 39.0f);
    // A still picture after the warm-up: no motion, the luma recorded.
    EXPECT_EQ(probe[kMotionContent][0], 0.0f);
    EXPECT_EQ(probe[kMotionContent][3], 1.0f) << "the motion field, not the empty texture";
}

TEST_F(MainPassWiringTest, ResolutionIsTheSceneTargetsAtReducedScale) {
    // The probe's output passes through the 8-bit scene target: only the
    // column made for it survives.
    Session session = start(64, 36, {{"Render_Scale", "50%"}});
    const Probe probe = frame(session, 0.0f);
    EXPECT_NEAR(probe[kResolutionAtHalfScale][0] * 256.0f, 32.0f, 0.5f);
    EXPECT_NEAR(probe[kResolutionAtHalfScale][1] * 256.0f, 18.0f, 0.5f);
}

TEST_F(MainPassWiringTest, RevealFieldIsBoundOnceItExists) {
    Session session = start(64, 36, {{"Motion_Mode", "Motion"}, {"Render_Scale", "Full"}});
    frame(session, 0.0f, 1.0);
    // Reveal off again: the wrapper no longer mixes the input in, and the
    // history made while it was on stays bound.
    session.instance->setParameterFromText("Motion_Mode", "No Motion");
    const Probe probe = frame(session, 0.0f, 1.0 + 1 / 60.0);
    EXPECT_EQ(probe[kPhysAndRevealSizes][2], 69.0f) << "the reveal history (unit 6) at the stabilised size";
    EXPECT_EQ(probe[kPhysAndRevealSizes][3], 39.0f);
    EXPECT_EQ(probe[kInertiaAndInputSizes][2], 69.0f) << "the stabilised input on unit 0";
    EXPECT_EQ(probe[kInertiaAndInputSizes][3], 39.0f);
}

TEST_F(MainPassWiringTest, OnlyOutputsAboveFourMillionPixelsGetTheInertiaField) {
    struct Case {
        std::uint32_t width, height;
        float inertiaPre;
        float inertiaWidth, inertiaHeight;
    };
    // 2000 x 2000 is exactly 4,000,000 pixels: not above. Both fields are
    // 480 x 480 (lround(2000 * 480 / 2001) = 480).
    for (const Case& c : {Case{2000, 2000, 0.0f, 1, 1}, Case{2001, 2000, 1.0f, 480, 480}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Session session = start(c.width, c.height, {{"Edge_Smooth", "0"}, {"Render_Scale", "Full"}});
        const Probe probe = frame(session, 0.0f);
        EXPECT_EQ(probe[kClock][1], c.inertiaPre) << "fxInertiaPre";
        EXPECT_EQ(probe[kInertiaAndInputSizes][0], c.inertiaWidth) << "the sampler on unit 15";
        EXPECT_EQ(probe[kInertiaAndInputSizes][1], c.inertiaHeight);
    }
}

}  // namespace
}  // namespace orin::testing
