// orin-live's command line: accepted forms land in the right fields, and
// a mistake is refused with a message naming it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/live/LiveOptions.h"

namespace orin::live {
namespace {

using ::testing::HasSubstr;

TEST(LiveOptions, AcceptedFormsFillTheOptions) {
    // Both forms of a value are mixed here, the next argument and after '='; for --param the value
    // is split again at its own '=', so a name may hold a space, as Body Tint does.
    const LiveOptions o = parseLiveOptions({"--input", "clip.mp4", "--param", "Palette=Gold", "--param=Body Tint=0.3",
                                            "--size=320x180", "--plugin", "p.so", "--fullscreen", "--fixed-step",
                                            "--frames", "12", "--screenshot", "shot.png", "--no-panel",
                                            "--wall-clock", "--output-display", "1", "--max-fps=2", "--max-picture-mb=64"});
    EXPECT_EQ(o.input, "clip.mp4");
    // Each --param adds an entry in the order given, so index 1 is the second, Body Tint.
    ASSERT_EQ(o.parameters.size(), 2u);
    EXPECT_EQ(o.parameters[1].name, "Body Tint");
    EXPECT_EQ(o.parameters[1].value, "0.3");
    // --size=320x180 gives width and height and sets sizeGiven, which the defaults below leave
    // false.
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
    EXPECT_EQ(o.outputDisplay, 1);
    EXPECT_EQ(o.maxFps, 2u);
    // --max-picture-mb is in MiB: 64 << 20 = 67,108,864 bytes.
    EXPECT_EQ(o.maxPictureBytes, 64ull << 20);

    // No arguments at all: every field keeps its default, with the alpha demo as the source since
    // neither input nor camera is set.
    const LiveOptions plain = parseLiveOptions({});
    EXPECT_TRUE(plain.input.empty() && plain.camera.empty());
    EXPECT_EQ(plain.demo, media::DemoKind::Alpha);
    EXPECT_EQ(plain.width, 960u);
    EXPECT_EQ(plain.height, 540u);
    EXPECT_FALSE(plain.sizeGiven || plain.fixedStep || plain.fullscreen || plain.wallClock);
    EXPECT_TRUE(plain.panelShown);
    EXPECT_EQ(plain.frames, 0u) << "without --frames the window stays until closed";
    EXPECT_EQ(plain.outputDisplay, -1) << "no output window unless asked for";
    EXPECT_EQ(plain.maxFps, 0u);
    // The default of 256 MiB matches what the usage text states, which also gives 1024 as the
    // most.
    EXPECT_EQ(plain.maxPictureBytes, 256ull << 20);
    EXPECT_THAT(liveUsage(), HasSubstr("(default 256, at most 1024)"));

    EXPECT_EQ(parseLiveOptions({"--camera", "/dev/video0"}).camera, "/dev/video0");
    // A camera may be named instead of given as a device path, spaces included; --camera-size
    // takes the WIDTHxHEIGHT form of --size and --camera-fps the '=' form.
    const LiveOptions camera =
        parseLiveOptions({"--camera", "Integrated Camera", "--camera-size", "1280x720", "--camera-fps=30"});
    EXPECT_EQ(camera.camera, "Integrated Camera");
    EXPECT_EQ(camera.cameraWidth, 1280u);
    EXPECT_EQ(camera.cameraHeight, 720u);
    EXPECT_EQ(camera.cameraFps, 30u);
    EXPECT_TRUE(parseLiveOptions({"--camera-list"}).cameraList);
    // A bare argument is the input, wherever it stands.
    const LiveOptions bare = parseLiveOptions({"--fixed-step", "clip.mp4", "--size", "320x180"});
    EXPECT_EQ(bare.input, "clip.mp4");
    EXPECT_TRUE(bare.fixedStep);
    // --osc-host is accepted here only because --osc-port comes with it; alone it is refused
    // below.
    const LiveOptions remote = parseLiveOptions({"--look", "a.txt", "--osc-port", "9000", "--osc-host", "0.0.0.0"});
    EXPECT_EQ(remote.look, "a.txt");
    ASSERT_TRUE(remote.oscPort.has_value());
    EXPECT_EQ(*remote.oscPort, 9000);
    EXPECT_EQ(remote.oscHost, "0.0.0.0");
    EXPECT_FALSE(plain.oscPort.has_value()) << "no OSC without --osc-port";
    EXPECT_EQ(plain.oscHost, "127.0.0.1") << "OSC listens on the loopback unless told";
    // Port 0 is kept as a value, distinct from no port at all, which leaves oscPort empty.
    EXPECT_EQ(*parseLiveOptions({"--osc-port", "0"}).oscPort, 0) << "0: any free port";
    EXPECT_EQ(parseLiveOptions({"--demo", "luma"}).demo, media::DemoKind::Luma);
    // --input with --camera would be refused, but --help (and --version below) is still returned
    // rather than thrown over.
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
        {{"--output-display", "-1"}, "--output-display needs a display number"},
        {{"--output-display", "second"}, "--output-display needs a display number"},
        {{"--max-fps", "0"}, "--max-fps needs a whole number from 1"},
        {{"--max-picture-mb", "-1"}, "--max-picture-mb needs a whole number of MiB"},
        {{"--fixed-step=1"}, "--fixed-step takes no value"},
        {{"--out", "x"}, "unknown option '--out'"},
        {{"clip.mp4", "other.mp4"}, "exclude each other"},
        {{"clip.mp4", "--camera", "/dev/video0"}, "exclude each other"},
        {{"--camera-size", "640x480"}, "need --camera"},
        {{"--camera", "/dev/video0", "--camera-size", "640"}, "--camera-size needs WIDTHxHEIGHT"},
        {{"--camera", "/dev/video0", "--camera-fps", "0"}, "--camera-fps needs a whole number"},
        {{"--look", ""}, "--look needs a look file"},
        {{"--osc-port", "65536"}, "--osc-port needs a UDP port"},
        {{"--osc-port", "x"}, "--osc-port needs a UDP port"},
        {{"--osc-host", "0.0.0.0"}, "--osc-host needs --osc-port"},
    };
    // Each case must throw a UsageError whose message holds the given text; an exception of any
    // other type is not caught and ends the test. Among them: two bare arguments count as two
    // inputs, 65536 lies past the last UDP port 65535, a zero in --size fails the WIDTHxHEIGHT
    // form, and --camera-size without --camera is refused.
    for (const auto& c : cases) {
        try {
            parseLiveOptions(c.args);
            // Reached only when parsing accepted the arguments; the failure is recorded and the
            // loop goes on to the next case.
            ADD_FAILURE() << "accepted: " << ::testing::PrintToString(c.args);
        } catch (const UsageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << ::testing::PrintToString(c.args);
        }
    }
}

}  // namespace
}  // namespace orin::live
