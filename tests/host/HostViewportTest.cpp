// What the host offers for long runs with odd input: frames into a viewport
// with an origin inside a larger target, RESIZE with the whole rectangle,
// SET_PARAMETER with values the checked path refuses, and half-float
// targets that keep what RGBA8 would clamp away. Uses the fake effect.
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/GLTest.h"
#include "support/modules/FakeEffectProbe.h"
#include "host/OrinHost.h"

namespace orin::host::testing {
namespace {

using orin::testing::GLTest;

using namespace ffgl;
using media::Image;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class HostViewportTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        host = PluginHost::open(FAKE_EFFECT_MODULE, gl.get());
        instance = host->instantiate(20, 10);
    }
    void TearDown() override {
        instance.reset();
        host.reset();
        GLTest::TearDown();
    }
    const fake_effect::ProcessRecord& lastProcess() {
        auto probe = reinterpret_cast<FakeLastProcessFunc>(host->module().symbol("fakeLastProcess"));
        return *probe();
    }

    std::unique_ptr<PluginHost> host;
    std::unique_ptr<PluginInstance> instance;
};

TEST_F(HostViewportTest, FrameIntoAViewportWithAnOrigin) {
    HostFramebuffer target(31, 17);
    const InputTexture input = InputTexture::fromImage(Image(8, 4));
    const FrameResult frame = instance->process({&input}, target, FFGLViewportStruct{5, 3, 20, 10});
    ASSERT_TRUE(frame.ok);
    EXPECT_THAT(frame.issues, IsEmpty());
    EXPECT_THAT(lastProcess().viewport, ElementsAre(5, 3, 20, 10));
    EXPECT_EQ(lastProcess().hostFbo, target.framebuffer());

    // The overload without a viewport still covers the whole target.
    ASSERT_TRUE(instance->process(input, target).ok);
    EXPECT_THAT(lastProcess().viewport, ElementsAre(0, 0, 31, 17));
}

TEST_F(HostViewportTest, ResizeSendsTheWholeRectangle) {
    EXPECT_TRUE(instance->resize(FFGLViewportStruct{4, 2, 64, 32}));
    EXPECT_EQ(instance->width(), 64u);
    EXPECT_EQ(instance->height(), 32u);
    EXPECT_THAT(host->issues(), IsEmpty());
}

TEST_F(HostViewportTest, UncheckedValuesReachThePluginAndLeaveTheHostsRecord) {
    // The fake refuses values outside its range and keeps the old one.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(instance->sendParameterUnchecked(fake_effect::kGain, nan), FF_FAIL);
    EXPECT_EQ(instance->sendParameterUnchecked(fake_effect::kGain, 1e30f), FF_FAIL);
    EXPECT_EQ(instance->queryParameter(fake_effect::kGain), 1.0f);
    // An accepted one arrives bit for bit; the host's record stays the default.
    EXPECT_EQ(instance->sendParameterUnchecked(fake_effect::kGain, 0.125f), FF_SUCCESS);
    EXPECT_EQ(instance->queryParameter(fake_effect::kGain), 0.125f);
    EXPECT_EQ(instance->parameterValue(fake_effect::kGain), 1.0f);
    // An index past the list goes out too (the checked path throws).
    EXPECT_EQ(instance->sendParameterUnchecked(99, 0.5f), FF_FAIL);
    EXPECT_THAT(host->issues(), IsEmpty());
}

TEST_F(HostViewportTest, HalfFloatTargetsKeepValuesOutsideZeroToOne) {
    HostFramebuffer target(4, 3, TargetFormat::RGBA16F);
    EXPECT_EQ(target.format(), TargetFormat::RGBA16F);
    target.clear(2.0f, -0.5f, 0.25f, 65504.0f);
    const std::vector<float> values = target.readFloats();
    ASSERT_EQ(values.size(), 4u * 3u * 4u);
    EXPECT_EQ(values[0], 2.0f);
    EXPECT_EQ(values[1], -0.5f);
    EXPECT_EQ(values[2], 0.25f);
    EXPECT_EQ(values[3], 65504.0f) << "the largest half float";
    // One part in 2048: what half floats keep of 1/3.
    target.clear(1.0f / 3.0f, 0, 0, 1);
    EXPECT_NEAR(target.readFloats()[0], 1.0f / 3.0f, 1.0f / 2048.0f);
    EXPECT_NE(target.readFloats()[0], 1.0f / 3.0f);

    HostFramebuffer eightBit(4, 3);
    eightBit.clear(2.0f, -0.5f, 0.25f, 1.0f);
    EXPECT_EQ(eightBit.readFloats()[0], 1.0f) << "RGBA8 clamps";
}

}  // namespace
}  // namespace orin::host::testing
