// The whole host path on a real module: the pass-through effect returns the
// premultiplied input picture unchanged, whether or not the input texture
// is padded, without leaving GL state or objects behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/PluginTestSupport.h"

namespace orin::host::testing {
namespace {

using media::DemoKind;
using media::Image;
using media::makeDemoFrame;
using media::toPremultiplied;
using ::testing::IsEmpty;

class PassthroughHost : public orin::testing::PluginTest, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    std::string modulePath() const override { return orin::testing::passthroughModulePath(); }
};

TEST_P(PassthroughHost, ReturnsTheInputPictureExactly) {
    const std::uint32_t padding = GetParam();
    const Image picture = makeDemoFrame(96, 54, 0.3, DemoKind::Alpha);
    const InputTexture input = InputTexture::fromImage(picture, padding, padding);
    HostFramebuffer target(96, 54);
    target.clear(1, 0, 1, 1);

    const GLObjectCensus before = GLObjectCensus::take();
    {
        PluginInstance& inst = instantiate(96, 54);
        inst.setTime(0.0);
        expectClean(inst.process(input, target));
        instance.reset();
    }
    EXPECT_THAT(describeLeaks(before, GLObjectCensus::take()), IsEmpty());
    EXPECT_EQ(target.readImage().pixels, toPremultiplied(picture).pixels);
}

INSTANTIATE_TEST_SUITE_P(Padding, PassthroughHost, ::testing::Values(0u, 37u));

}  // namespace
}  // namespace orin::host::testing
