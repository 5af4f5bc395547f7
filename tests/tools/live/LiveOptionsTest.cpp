// orin-live's command line: accepted forms land in the right fields, and
// a mistake is refused with a message naming it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/live/LiveOptions.h"

namespace orin::live {
namespace {

using ::testing::HasSubstr;

TEST(LiveOptions, AcceptedFormsFillTheOptions) {
    const LiveOptions o = parseLiveOptions({"--input", "clip.mp4", "--param", "Palette=Gold", "--param=Body Tint=0.3",
                                            "--size=320x180", "--plugin", "p.so", "--fullscreen", "--fixed-step",
                                            "--frames", "12", "--screenshot", "shot.png", "--no-panel",
                                            "--wall-clock", "--max-picture-mb=64"});
    EXPECT_EQ(o.input, "clip.mp4");
    ASSERT_EQ(o.parameters.size(), 2u);
    EXPECT_EQ(o.parameters[1].name, "Body Tint");
    EXPECT_EQ(o.parameters[1].value, "0.3");
    EXPECT_EQ(o.width, 320u);
    EXPECT_EQ(o.height, 180u);
    EXPECT_TRUE(o.sizeGiven);
    EXPECT_EQ(o.pluginPath, "p.so");
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.fixedStep);
    EXPECT_EQ(o.frames, 12u);
    EXPECT_EQ(o.screenshot, "shot.png");
    EXPECT_FALSE(o.panelShown);
    EXPECT_TRUE(o.wallClock);
    EXPECT_EQ(o.maxPictureBytes, 64ull << 20);

    const LiveOptions plain = parseLiveOptions({});
    EXPECT_TRUE(plain.input.empty() && plain.camera.empty());
    EXPECT_EQ(plain.demo, media::DemoKind::Alpha);
    EXPECT_EQ(plain.width, 960u);
    EXPECT_EQ(plain.height, 540u);
    EXPECT_FALSE(plain.sizeGiven || plain.fixedStep || plain.fullscreen || plain.wallClock);
    EXPECT_TRUE(plain.panelShown);
    EXPECT_EQ(plain.frames, 0u) << "without --frames the window stays until closed";
    EXPECT_EQ(plain.maxPictureBytes, 256ull << 20);
    EXPECT_THAT(liveUsage(), HasSubstr("(default 256, at most 1024)"));

    EXPECT_EQ(parseLiveOptions({"--camera", "/dev/video0"}).camera, "/dev/video0");
    EXPECT_EQ(parseLiveOptions({"--demo", "luma"}).demo, media::DemoKind::Luma);
    EXPECT_TRUE(parseLiveOptions({"--input", "a", "--camera", "b", "--help"}).help) << "help wins over mistakes";
    EXPECT_TRUE(parseLiveOptions({"--input", "a", "--camera", "b", "--version"}).version);
}

TEST(LiveOptions, MistakesAreRefusedWithTheirCause) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--input", "a.mp4", "--camera", "/dev/video0"}, "exclude each other"},
        {{"--demo", "luma", "--input", "a.mp4"}, "exclude each other"},
        {{"--demo", "ghost"}, "--demo needs alpha or luma"},
        {{"--size", "0x10"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "640"}, "--size needs WIDTHxHEIGHT"},
        {{"--frames", "0"}, "--frames needs a whole number"},
        {{"--frames", "-3"}, "--frames needs a whole number"},
        {{"--param", "Palette"}, "--param needs Name=value"},
        {{"--param", "=Gold"}, "no parameter name"},
        {{"--screenshot"}, "--screenshot needs a value"},
        {{"--max-picture-mb", "-1"}, "--max-picture-mb needs a whole number of MiB"},
        {{"--fixed-step=1"}, "--fixed-step takes no value"},
        {{"--out", "x"}, "unknown option '--out'"},
        {{"clip.mp4"}, "unexpected argument"},
    };
    for (const auto& c : cases) {
        try {
            parseLiveOptions(c.args);
            ADD_FAILURE() << "accepted: " << ::testing::PrintToString(c.args);
        } catch (const UsageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << ::testing::PrintToString(c.args);
        }
    }
}

}  // namespace
}  // namespace orin::live
