// orin-render as a user runs it, on the fake effect module: frames appear
// with the chosen parameters, and every mistake ends with one error line,
// the right exit status and no output folder made for nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "RenderToolRun.h"
#include "support/TempFolder.h"
#include "media/PngIO.h"

namespace orin::testing {
namespace {

namespace fs = std::filesystem;
using media::Image;
using media::readPng;
using media::writePng;
using ::testing::HasSubstr;

class RenderTool : public ::testing::Test {
protected:
    // The tool's standard output and error go to the files stdout and stderr inside this test's
    // temporary folder, next to whatever the run writes.
    ToolRun run(const std::vector<std::string>& args) { return runRenderTool(args, folder.path()); }
    static std::vector<std::string> errorLines(const ToolRun& r) { return toolErrorLines(r); }
    // The defaults go first, so a case's own flags follow them: BadSize's --size 16by8 comes after
    // 16x8 and must still be rejected, and NoPlugin's --plugin comes after the fake module.
    std::vector<std::string> withPlugin(std::vector<std::string> args) {
        args.insert(args.begin(), {"--plugin", FAKE_EFFECT_MODULE, "--size", "16x8", "--frames", "3"});
        return args;
    }

    TempFolder folder;
};

// Progress counts frames from 1 ("frame 3/3"), while file names count from 0 with four zero-padded
// digits.
TEST_F(RenderTool, WritesEveryFrameWithTheChosenParameters) {
    const std::string out = folder / "frames";
    const ToolRun r = run(withPlugin({"--out", out, "--param", "Palette=Ice", "--param", "Gain Amount=0.5", "--bpm", "90"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("frame 3/3"));
    EXPECT_THAT(r.out, HasSubstr("wrote 3 frames (16x8) to " + out));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ::testing::ElementsAre("frame_0000.png", "frame_0001.png", "frame_0002.png"));

    // The last frame is read back; at pixel (0,0) Ice at gain 0.5 gives red near 0.3 * 255 = 76.5
    // and blue near 127.5, within 1 for rounding to 8 bits, and alpha fully opaque.
    const Image frame = readPng(out + "/frame_0002.png");
    ASSERT_EQ(frame.width, 16u);
    EXPECT_NEAR(frame.at(0, 0)[0], 0.3 * 255, 1.0);  // Ice at gain 0.5
    EXPECT_NEAR(frame.at(0, 0)[2], 0.5 * 255, 1.0);
    EXPECT_EQ(frame.at(0, 0)[3], 255);
}

// In the cases below, status 2 marks a command-line mistake and 1 a problem found in the inputs or
// the plugin.
struct Mistake {
    const char* name;
    // besides --plugin/--size/--frames; "OUT" is the output folder, "EMPTY"
    // an empty folder
    std::vector<std::string> args;
    int status;
    const char* message;
};

class RenderToolMistake : public RenderTool, public ::testing::WithParamInterface<Mistake> {};

TEST_P(RenderToolMistake, EndsWithOneErrorLineAndNoOutput) {
    const Mistake& m = GetParam();
    const std::string out = folder / "frames";
    std::vector<std::string> args = withPlugin(m.args);
    // The empty folder is made for every case, though only FolderWithoutPictures points at it.
    fs::create_directories(folder / "empty");
    // Placeholders are replaced after withPlugin so that the case's arguments are the ones
    // searched.
    for (auto& arg : args) {
        if (arg == "OUT") arg = out;
        if (arg == "EMPTY") arg = folder / "empty";
    }
    const ToolRun r = run(args);
    EXPECT_EQ(r.status, m.status);
    const auto lines = errorLines(r);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_THAT(lines[0], HasSubstr(m.message));
    // Every case fails before rendering, so the output folder must not even have been created.
    EXPECT_FALSE(fs::exists(out)) << "nothing is created before everything checks out";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderToolMistake,
    ::testing::Values(
        // A parameter the plugin does not take is a command-line mistake like any other.
        Mistake{"UnknownParameter", {"--out", "OUT", "--param", "Volume=1"}, 2, "unknown parameter 'Volume'"},
        Mistake{"OutOfRange", {"--out", "OUT", "--param", "Gain=3"}, 2, "3 is outside its range [0, 2]"},
        Mistake{"NotANumber", {"--out", "OUT", "--param", "Gain=loud"}, 2, "'loud' is not a number"},
        Mistake{"UnknownLabel", {"--out", "OUT", "--param", "Palette=Teal"}, 2, "choose one of: Ember, Gold, Ice"},
        Mistake{"BadSize", {"--out", "OUT", "--size", "16by8"}, 2, "--size needs WIDTHxHEIGHT"},
        Mistake{"NoInputs", {"--out", "OUT", "--input", "/nonexistent/*.png"}, 1, "no input files match"},
        Mistake{"MissingInput", {"--out", "OUT", "--input", "/nonexistent/a.png"}, 1, "does not exist"},
        Mistake{"DeviceAsInput", {"--out", "OUT", "--input", "/dev/null"}, 1, "is a device or special file"},
        Mistake{"FolderWithoutPictures", {"--out", "OUT", "--input", "EMPTY"}, 1,
                "has no pictures (PNG or JPEG files: .png, .jpg, .jpeg)"},
        Mistake{"NoPlugin", {"--out", "OUT", "--plugin", "/nonexistent/p.so"}, 1, "plugin module not found"}),
    [](const auto& info) { return std::string(info.param.name); });

// One picture is 16x8 and the other 15x8, so the check over all inputs fails before any frame is
// written and the frames folder never appears.
TEST_F(RenderTool, InputFilesAreCheckedBeforeRendering) {
    fs::create_directories(folder / "in");
    writePng(folder / "in/a.png", Image(16, 8));
    writePng(folder / "in/b.png", Image(15, 8));
    const ToolRun r = run(withPlugin({"--out", folder / "frames", "--input", folder / "in"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("all input frames must have one size"));
    EXPECT_FALSE(fs::exists(folder / "frames"));
}

// The fake effect's Misbehave=LeaveBlend leaves GL_BLEND switched on after the first frame, so
// --strict stops with none of the 3 frames written. fs::is_empty throws on a missing path, so the
// frames folder must exist here, yet be empty.
TEST_F(RenderTool, StrictRunStopsAtTheFirstFaultAndSaysHowFarItGot) {
    const ToolRun r = run(withPlugin({"--out", folder / "frames", "--strict", "--param", "Misbehave=LeaveBlend"}));
    EXPECT_EQ(r.status, 1);
    const auto lines = errorLines(r);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_THAT(lines[0], HasSubstr("GL_BLEND: false -> true"));
    EXPECT_THAT(lines[0], HasSubstr("0 of 3 frames written"));
    EXPECT_TRUE(fs::is_empty(folder / "frames")) << "no partial frame is left";

    // Without --strict the same run finishes and warns.
    const ToolRun lenient = run(withPlugin({"--out", folder / "frames", "--param", "Misbehave=LeaveBlend"}));
    EXPECT_EQ(lenient.status, 0);
    EXPECT_THAT(lenient.err, HasSubstr("warning"));
}

// The look file mixes comments, a blank line and a trailing comment; the flags spell some names
// with underscores where the look uses spaces, and the byte-for-byte comparison below expects both
// to set the same parameters.
TEST_F(RenderTool, ALookRendersTheSameFramesAsItsValuesGivenAsFlags) {
    // The real effect, where every parameter below changes the picture.
    std::ofstream(folder / "look.txt") << "# a look\nPalette = Gold\nSize = 0.15\n\nBody Tint = 0.25  # less\n"
                                          "Mask Source = Luma Key\nLuma Key = 0.3\nDebris = 0\n";
    const std::vector<std::string> common = {"--plugin", ORIN_PETALFALL_MODULE, "--demo", "luma", "--size", "96x54",
                                             "--frames", "3", "--quiet"};
    std::vector<std::string> byLook = common, byFlags = common, plain = common;
    byLook.insert(byLook.end(), {"--out", folder / "look", "--look", folder / "look.txt"});
    byFlags.insert(byFlags.end(), {"--out", folder / "flags", "--param", "Palette=Gold", "--param", "Size=0.15",
                                   "--param", "Body_Tint=0.25", "--param", "Mask Source=Luma Key", "--param",
                                   "Luma_Key=0.3", "--param", "Debris=0"});
    plain.insert(plain.end(), {"--out", folder / "plain"});
    // Every run must succeed before frames are compared, or missing files would compare as equal
    // empty strings.
    for (const auto& args : {byLook, byFlags, plain}) {
        const ToolRun r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // A frame must have content first: two missing files both slurp to "" and would count as
    // identical.
    for (const std::string frame : {"/frame_0000.png", "/frame_0002.png"}) {
        const std::string look = slurp(folder / "look" + frame);
        ASSERT_FALSE(look.empty()) << frame;
        EXPECT_TRUE(look == slurp(folder / "flags" + frame)) << frame << ": --look and --param differ";
        EXPECT_FALSE(look == slurp(folder / "plain" + frame)) << frame << ": the look changed nothing";
    }

    // --param applies after the look: the flag wins.
    std::vector<std::string> overridden = common;
    // Purple differs from the look's Gold, so a frame equal to the look's would mean the later
    // --param was ignored.
    overridden.insert(overridden.end(), {"--out", folder / "overridden", "--look", folder / "look.txt", "--param",
                                         "Palette=Purple"});
    const ToolRun r = run(overridden);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(slurp(folder / "overridden/frame_0002.png") == slurp(folder / "look/frame_0002.png"));
}

TEST_F(RenderTool, ALookThatCannotBeUsedEndsTheRunNamingItsLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Palette = Gold\nGain = 3\n", "look.txt:2: parameter Gain: 3 is outside its range [0, 2]"},
        {"Palette = Teal\n", "look.txt:1: parameter Palette: unknown option 'Teal'"},
        {"Volume = 1\n", "look.txt:1: unknown parameter 'Volume'"},
        {nullptr, "look.txt: cannot open the look file"},
    };
    for (const auto& c : cases) {
        // Removed first, so the nullptr case really has no file, rather than the one left by the
        // case before.
        fs::remove(folder / "look.txt");
        if (c.text) std::ofstream(folder / "look.txt") << c.text;
        const ToolRun r = run(withPlugin({"--out", folder / "frames", "--look", folder / "look.txt"}));
        EXPECT_EQ(r.status, 1) << c.message;
        const auto lines = errorLines(r);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_THAT(lines[0], HasSubstr(c.message));
        // No case creates the frames folder, so this check is not hidden by an earlier iteration.
        EXPECT_FALSE(fs::exists(folder / "frames")) << "nothing is written for a look that cannot be used";
    }
}

}  // namespace
}  // namespace orin::testing
