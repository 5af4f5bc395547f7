// orin-render's command line: accepted forms land in the right fields,
// everything else is refused with a message naming the problem.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/render/RenderOptions.h"

namespace orin::render {
namespace {

using ::testing::HasSubstr;

// Checks parseRenderOptions on accepted command lines and on refused ones. Each option may take
// its value as the next argument or after '=', and options the line leaves out keep their
// defaults. Each refusal is a UsageError whose message must contain the given text.
// parseParameterAssignment splits one --param value into a name and a value.
TEST(RenderOptions, AcceptedFormsFillTheOptions) {
    // Mixes both value forms, an upper-case X in the size, a parameter name with a space, and
    // flags that take no value.
    const RenderOptions o = parseRenderOptions({"--out", "/tmp/x", "--frames=12", "--size", "320X180", "--fps", "24",
                                                "--bpm=128.5", "--param", "Body Tint=0.3", "--param=Palette=Gold",
                                                "--demo", "luma", "--pad", "pow2", "--strict", "--plugin", "p.so",
                                                "--wall-clock"});
    EXPECT_EQ(o.outDir, "/tmp/x");
    EXPECT_EQ(o.frames, 12u);
    EXPECT_EQ(o.width, 320u);
    EXPECT_EQ(o.height, 180u);
    EXPECT_TRUE(o.sizeGiven);
    EXPECT_EQ(o.fps, 24.0);
    EXPECT_EQ(o.bpm, 128.5);
    ASSERT_EQ(o.parameters.size(), 2u);
    EXPECT_EQ(o.parameters[0].name, "Body Tint");
    EXPECT_EQ(o.parameters[0].value, "0.3");
    EXPECT_EQ(o.parameters[1].name, "Palette");
    EXPECT_EQ(o.parameters[1].value, "Gold");
    EXPECT_EQ(o.demo, media::DemoKind::Luma);
    EXPECT_EQ(o.padding.mode, Padding::Mode::PowerOfTwo);
    EXPECT_TRUE(o.strict);
    EXPECT_EQ(o.pluginPath, "p.so");
    EXPECT_TRUE(o.wallClock);
    // 1024 MiB is 1024 << 20 = 1,073,741,824 bytes, the largest value accepted.
    EXPECT_EQ(parseRenderOptions({"--out", "d", "--max-picture-mb", "1024"}).maxPictureBytes, 1024ull << 20);

    // Set because --frames and --fps appear on the command line above, even though their values
    // are ordinary.
    EXPECT_TRUE(o.framesGiven);
    EXPECT_TRUE(o.fpsGiven);

    // The output is a video file because of its extension, given here in upper case.
    const RenderOptions footage =
        parseRenderOptions({"--out", "look.MP4", "--input", "clip.mov", "--background", "#3366cc", "--quiet"});
    // The hex digits may be lower case; each pair becomes one channel: 0x33, 0x66, 0xCC.
    EXPECT_EQ(footage.background, (Colour{0x33, 0x66, 0xCC}));
    EXPECT_TRUE(footage.quiet);
    // Without --frames and --fps these stay false, so a video input keeps its own count and
    // timing.
    EXPECT_FALSE(footage.framesGiven) << "a video input then gives all its frames";
    EXPECT_FALSE(footage.fpsGiven) << "a video input then keeps its own timing";

    const RenderOptions defaults = parseRenderOptions({"--out", "d"});
    EXPECT_EQ(defaults.width, 640u);
    EXPECT_EQ(defaults.height, 360u);
    EXPECT_FALSE(defaults.sizeGiven);
    EXPECT_FALSE(defaults.wallClock) << "the effect follows the frames' times unless asked";
    EXPECT_EQ(defaults.demo, media::DemoKind::Alpha);
    // The default picture limit is 256 MiB, or 268,435,456 bytes.
    EXPECT_EQ(defaults.maxPictureBytes, 256ull << 20);
    EXPECT_THAT(renderUsage(), HasSubstr("--max-picture-mb N   refuse an input picture larger than N MiB decoded"));
    // These three options are accepted on their own, where every other command line needs --out.
    EXPECT_TRUE(parseRenderOptions({"--help"}).help) << "--help needs no --out";
    EXPECT_TRUE(parseRenderOptions({"--version"}).version) << "--version needs no --out";
    EXPECT_TRUE(parseRenderOptions({"--list-params"}).listParameters);
}

TEST(RenderOptions, ParameterAssignmentsSplitAtTheFirstEquals) {
    struct Case {
        const char* text;
        const char* name;
        const char* value;
    };
    for (const Case& c : {Case{"Body_Tint=0.3", "Body_Tint", "0.3"}, Case{"Motion Mode=No Motion", "Motion Mode", "No Motion"},
                          Case{"Palette=1", "Palette", "1"}, Case{"Odd=a=b", "Odd", "a=b"}}) {
        const ParameterAssignment a = parseParameterAssignment(c.text);
        EXPECT_EQ(a.name, c.name) << c.text;
        EXPECT_EQ(a.value, c.value) << c.text;
    }
}

struct BadCommandLine {
    std::vector<std::string> args;
    const char* message;
};

class RenderOptionsError : public ::testing::TestWithParam<BadCommandLine> {};

// A line that parses fails through ADD_FAILURE; an exception other than UsageError escapes and
// fails the test as well.
TEST_P(RenderOptionsError, IsRefusedWithAMessage) {
    try {
        parseRenderOptions(GetParam().args);
        // Reached only when parsing succeeded, which these cases must never do.
        ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
    }
}

// Each case stops at its first problem. --size refuses zero, a negative number, three parts, a
// side above 16384 and a leading space, so values are not trimmed. --frames must be a positive
// whole number, --fps positive and not nan, --bpm not negative, and --max-picture-mb whole from 1
// to 1024. --input and --demo exclude each other, flags refuse '=value', unknown options and bare
// arguments are refused, --background needs six hex digits, and .avi is not an accepted video
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderOptionsError,
    ::testing::Values(
        BadCommandLine{{"--frames", "3"}, "--out DIR is required"},
        BadCommandLine{{"--out"}, "--out needs a value"},
        BadCommandLine{{"--out="}, "--out needs a folder name"},
        BadCommandLine{{"--out", "d", "--size", "320"}, "--size needs WIDTHxHEIGHT"},
        BadCommandLine{{"--out", "d", "--size", "0x180"}, "got '0x180'"},
        BadCommandLine{{"--out", "d", "--size", "320x-1"}, "got '320x-1'"},
        BadCommandLine{{"--out", "d", "--size", "320x180x2"}, "got '320x180x2'"},
        BadCommandLine{{"--out", "d", "--size", "99999x10"}, "from 1 to 16384"},
        BadCommandLine{{"--out", "d", "--size", " 320x180"}, "--size needs"},
        BadCommandLine{{"--out", "d", "--frames", "0"}, "--frames needs a whole number"},
        BadCommandLine{{"--out", "d", "--frames", "2.5"}, "--frames needs a whole number"},
        BadCommandLine{{"--out", "d", "--fps", "0"}, "--fps needs a number greater than 0"},
        BadCommandLine{{"--out", "d", "--fps", "nan"}, "--fps needs"},
        BadCommandLine{{"--out", "d", "--bpm", "-120"}, "--bpm needs"},
        BadCommandLine{{"--out", "d", "--param", "Body_Tint"}, "--param needs Name=value"},
        BadCommandLine{{"--out", "d", "--param", "=0.3"}, "has no parameter name"},
        BadCommandLine{{"--out", "d", "--param", "Body_Tint="}, "has no value"},
        BadCommandLine{{"--out", "d", "--demo", "video"}, "--demo needs alpha or luma"},
        BadCommandLine{{"--out", "d", "--pad", "lots"}, "--pad needs none, pow2"},
        BadCommandLine{{"--out", "d", "--max-picture-mb", "0"}, "--max-picture-mb needs a whole number of MiB from 1 to 1024"},
        BadCommandLine{{"--out", "d", "--max-picture-mb", "1025"}, "got '1025'"},
        BadCommandLine{{"--out", "d", "--max-picture-mb", "0.5"}, "got '0.5'"},
        BadCommandLine{{"--out", "d", "--input", "x", "--demo", "luma"}, "exclude each other"},
        BadCommandLine{{"--out", "d", "--strict=yes"}, "--strict takes no value"},
        BadCommandLine{{"--out", "d", "--colour", "red"}, "unknown option '--colour'"},
        BadCommandLine{{"--out", "d", "frames.png"}, "unexpected argument 'frames.png'"},
        BadCommandLine{{"--out", "d", "--background", "teal"}, "--background needs #RRGGBB"},
        BadCommandLine{{"--out", "d", "--background", "#12345"}, "got '#12345'"},
        BadCommandLine{{"--out", "look.avi"}, "the video files written are .mp4 (H.264), .mov"}));

}  // namespace
}  // namespace orin::render
