// The pass timer as the module reads its switch: "FX_PASS_TIMES" present
// when the module is loaded (an empty value counts) prints one line of the
// eight brackets every 30 frames on the standard error stream; absent, it
// prints nothing. The environment after loading does not matter. Built
// twice, with the variable set to "" and without it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "host/StandardErrorCapture.h"
#include "PluginFixture.h"

#ifndef ORIN_EXPECT_PASS_TIMES
#error "define ORIN_EXPECT_PASS_TIMES to 1 (variable set) or 0"
#endif

namespace orin::testing {
namespace {

class PassTimerSwitchTest : public PluginFixture {};

TEST_F(PassTimerSwitchTest, TheSwitchIsReadWhenTheModuleLoads) {
    const bool setAtLoad = std::getenv("FX_PASS_TIMES") != nullptr;
    ASSERT_EQ(setAtLoad, bool(ORIN_EXPECT_PASS_TIMES)) << "run with the environment this build expects";
    open(petalfallModulePath());
    // Turned the other way once loaded: no effect.
    if (setAtLoad)
        unsetenv("FX_PASS_TIMES");
    else
        setenv("FX_PASS_TIMES", "1", 1);

    auto instance = pluginHost->instantiate(64, 36);
    host::HostFramebuffer target(64, 36);
    host::InputTexture input = host::InputTexture::fromImage(media::makeDemoFrame(64, 36, 1.0, media::DemoKind::Alpha));
    std::vector<std::string> lines;
    {
        host::StandardErrorCapture captured;
        for (int frame = 0; frame < 30; ++frame) {
            instance->setTime(1.0 + frame / 60.0);
            expectCleanFrame(instance->process(input, target));
        }
        lines = captured.lines();
    }
    const std::regex passLine(
        R"(passes ms: stab \d+\.\d{3} fields \d+\.\d{3} hist \d+\.\d{3} pre \d+\.\d{3} state \d+\.\d{3} main \d+\.\d{3} blit \d+\.\d{3} debris \d+\.\d{3}\n)");
    int passLines = 0;
    for (const std::string& line : lines) passLines += std::regex_match(line, passLine);
    EXPECT_EQ(passLines, setAtLoad ? 1 : 0) << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace orin::testing
