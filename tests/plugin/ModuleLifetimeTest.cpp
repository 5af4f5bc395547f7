// The module over a long host session: loaded, used and unloaded again and
// again in one process, it leaves no GL object behind and does not crash;
// DEINITIALISE and INITIALISE arriving while instances live leave those
// instances working.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PluginFixture.h"

namespace orin::testing {
namespace {

constexpr std::uint32_t kWidth = 48, kHeight = 27;

class ModuleLifetimeTest : public PluginFixture {
protected:
    // One frame of the demo into a fresh target; the frame's checks apply.
    void renderOneFrame(host::PluginInstance& instance) {
        host::HostFramebuffer target(kWidth, kHeight);
        host::InputTexture input =
            host::InputTexture::fromImage(media::makeDemoFrame(kWidth, kHeight, 1.0, media::DemoKind::Alpha));
        instance.setTime(1.0);
        expectCleanFrame(instance.process(input, target));
    }
};

TEST_F(ModuleLifetimeTest, LoadingUsingAndUnloadingTwentyTimesLeavesNothing) {
    const host::GLObjectCensus before = host::GLObjectCensus::take();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        open(petalfallModulePath());  // loads the module (and unloads the last one)
        {
            auto instance = pluginHost->instantiate(kWidth, kHeight);
            if (round % 5 == 4) instance->setParameterFromText("Render_Scale", "50%");
            renderOneFrame(*instance);
        }
        EXPECT_TRUE(pluginHost->issues().empty()) << joinedIssues();
        pluginHost.reset();  // DEINITIALISE, then the module is closed
        for (const std::string& leak : host::describeLeaks(before, host::GLObjectCensus::take())) ADD_FAILURE() << leak;
    }
}

TEST_F(ModuleLifetimeTest, DeinitialiseWithInstancesAliveLeavesThemWorking) {
    open(petalfallModulePath());
    auto first = pluginHost->instantiate(kWidth, kHeight);
    renderOneFrame(*first);

    // Hosts differ: some send DEINITIALISE and INITIALISE_V2 again while
    // instances live, some repeat either.
    for (std::uint32_t code : {ffgl::FF_DEINITIALISE, ffgl::FF_DEINITIALISE, ffgl::FF_INITIALISE_V2,
                               ffgl::FF_INITIALISE_V2, ffgl::FF_DEINITIALISE}) {
        EXPECT_EQ(pluginHost->callValue(code, 0).UIntValue, ffgl::FF_SUCCESS) << code;
        // The module still answers for its parameters with and without an instance.
        EXPECT_EQ(pluginHost->callValue(ffgl::FF_GET_NUM_PARAMETERS, 0).UIntValue, 23u);
        EXPECT_EQ(pluginHost->callValue(ffgl::FF_GET_NUM_PARAMETERS, 0, first->id()).UIntValue, 23u);
        renderOneFrame(*first);
    }
    auto second = pluginHost->instantiate(kWidth, kHeight);
    renderOneFrame(*second);
    renderOneFrame(*first);
}

}  // namespace
}  // namespace orin::testing
