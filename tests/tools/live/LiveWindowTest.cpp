// orin-live in a real window: each test starts its own virtual X display
// (xvfb-run) with GL through Mesa's llvmpipe (GLX), runs the tool as a user
// would and looks at what it leaves: the window's pixels (--screenshot),
// the P line, the exit status and the one error message. Every run also
// proves the host's state contract and the absence of GL errors on each of
// its frames, as the tool ends with status 1 on the first broken one.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "media/PngIO.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "media/VideoReader.h"
#include "media/VideoWriter.h"

namespace orin::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;

// The tool's window for a 320x180 output opens 640x360 (room for the
// panel); the panel is the left 330 pixels, the picture shows beside it.
constexpr int kPanelRight = 340;

std::string liveCommand(const std::vector<std::string>& args) {
    std::vector<std::string> words{"timeout", "120", ORIN_LIVE_EXE};
    words.insert(words.end(), args.begin(), args.end());
    return shellCommand(words);
}

// Runs `script` (shell text) on a fresh virtual display. The search for a
// free display number starts at one of this process's own, so that tests
// run side by side (ctest -j) do not race for the same one.
ToolRun runOnDisplay(const std::string& script, const std::string& scratch) {
    const std::string first = std::to_string(100 + ::getpid() % 800);
    return runShell("xvfb-run -a -n " + first + " -s '-screen 0 1280x720x24' sh -c " + shellQuoted(script), scratch);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LiveWindow : public ::testing::Test {
protected:
    ToolRun live(const std::vector<std::string>& args) { return runOnDisplay(liveCommand(args), folder.path()); }

    TempFolder folder;
};

// Bright petal pixels: the effect's flowers in the default palette.
int petalPixels(const media::Image& shot) {
    int count = 0;
    for (std::uint32_t y = 0; y < shot.height; ++y)
        for (std::uint32_t x = kPanelRight; x < shot.width; ++x) {
            const std::uint8_t* p = shot.at(x, y);
            count += p[0] > 170 && p[2] > 170 && p[1] < 140;
        }
    return count;
}

TEST_F(LiveWindow, AScreenshotShowsTheEffectBesideThePanel) {
    const std::string withEffect = folder / "effect.png", inputOnly = folder / "input.png";
    const std::vector<std::string> common = {"--size", "320x180", "--fixed-step", "--frames", "3"};
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--screenshot", withEffect});
    const ToolRun effect = live(args);
    ASSERT_EQ(effect.status, 0) << effect.err;
    args = common;
    args.insert(args.end(), {"--screenshot", inputOnly, "--param", "Mix=0"});
    const ToolRun plain = live(args);
    ASSERT_EQ(plain.status, 0) << plain.err;

    const media::Image shot = media::readPng(withEffect);
    ASSERT_EQ(shot.width, 640u);
    ASSERT_EQ(shot.height, 360u);
    // The panel's title bar (Dear ImGui's dark style, active title).
    for (std::uint32_t x : {40u, 160u, 300u}) {
        const std::uint8_t* p = shot.at(x, 16);
        EXPECT_NEAR(p[0], 41, 12) << "panel title bar at x " << x;
        EXPECT_NEAR(p[1], 74, 12) << "panel title bar at x " << x;
        EXPECT_NEAR(p[2], 122, 12) << "panel title bar at x " << x;
    }
    // Flowers beside the panel, which the input alone (Mix 0) has not.
    EXPECT_GT(petalPixels(shot), 300);
    EXPECT_LT(petalPixels(media::readPng(inputOnly)), 10);
}

// Shell text that starts the tool in the background (pid in $tool) and
// waits for its window to show (id in $window).
std::string startAndFindWindow(const std::vector<std::string>& args) {
    return liveCommand(args) + " & tool=$!\n" +
           "for i in $(seq 300); do\n"
           "  window=$(xdotool search --onlyvisible --name orin-live 2>/dev/null | head -n 1)\n"
           "  [ -n \"$window\" ] && break; sleep 0.1\n"
           "done\n";
}

TEST_F(LiveWindow, KeysChangeAParameterThatPPrintsAsACommandThatRuns) {
    // Right: the first parameter (Palette) to its next label; Down, Left:
    // Size down a twentieth of its range; P prints; Q quits.
    const std::string script = "cd " + shellQuoted(folder.path()) + "\n" +
                               startAndFindWindow({"--size", "320x180", "--fixed-step", "--demo", "luma"}) +
                               "xdotool windowfocus --sync \"$window\" key --delay 50 Right Down Left p q\n"
                               "wait $tool\n";
    const ToolRun r = runOnDisplay(script, folder.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = linesStartingWith(r.out, "orin-render");
    ASSERT_THAT(lines, SizeIs(1)) << r.out;
    EXPECT_THAT(lines[0], ::testing::MatchesRegex("orin-render --demo luma --size 320x180 "
                                                  "--out orin-live-[0-9]{8}-[0-9]{6}\\.mp4 "
                                                  "--param Palette=Pink --param Size=0\\.076"));

    // The line renders as printed (two frames are enough to know).
    const std::string command = "cd " + shellQuoted(folder.path()) + " && " + shellQuoted(ORIN_RENDER_EXE) +
                                lines[0].substr(std::string("orin-render").size()) + " --frames 2 --quiet";
    const ToolRun rendered = runShell(command, folder.path());
    EXPECT_EQ(rendered.status, 0) << command << "\n" << rendered.err;
    const std::string out = lines[0].substr(lines[0].find("orin-live-"), 29);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / out)) << out;
}

TEST_F(LiveWindow, AFixedStepRunWithoutThePanelRepeatsToTheByte) {
    std::string shots[2];
    for (int i = 0; i < 2; ++i) {
        const std::string shot = folder / ("shot" + std::to_string(i) + ".png");
        const ToolRun r =
            live({"--size", "160x90", "--fixed-step", "--no-panel", "--frames", "6", "--screenshot", shot});
        ASSERT_EQ(r.status, 0) << r.err;
        shots[i] = readFile(shot);
    }
    ASSERT_FALSE(shots[0].empty());
    EXPECT_TRUE(shots[0] == shots[1]) << "two runs of one fixed-step session differ";
}

TEST_F(LiveWindow, PausedTheEffectIsNotCalledAndTheWindowIdles) {
    // Space pauses; two saves a second apart must hold the same picture (a
    // call of the effect moves its fields on even at a standing time), and
    // the tool takes next to no CPU meanwhile. Space again resumes.
    const std::string script =
        "cd " + shellQuoted(folder.path()) + "\n" +
        startAndFindWindow({"--size", "160x90", "--fixed-step", "--no-panel"}) +
        "xdotool windowfocus --sync \"$window\" key space\n"
        "sleep 1; xdotool key s; sleep 0.5\n"
        "pid=$(pgrep -P $tool orin-live)\n"
        "before=$(cut -d' ' -f14,15 /proc/$pid/stat | tr ' ' +)\n"
        "sleep 2\n"
        "after=$(cut -d' ' -f14,15 /proc/$pid/stat | tr ' ' +)\n"
        "echo \"paused-cpu-ticks $(( $after - ($before) )) per $(getconf CLK_TCK)\"\n"
        "xdotool key s space; sleep 1; xdotool key q\n"
        "wait $tool\n";
    const ToolRun r = runOnDisplay(script, folder.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().extension() == ".png") saved.push_back(entry.path().string());
    ASSERT_THAT(saved, SizeIs(2)) << r.out;
    EXPECT_TRUE(readFile(saved[0]) == readFile(saved[1])) << "the effect ran while paused";

    const std::vector<std::string> cpu = linesStartingWith(r.out, "paused-cpu-ticks");
    ASSERT_THAT(cpu, SizeIs(1)) << r.out;
    int ticks = 0, perSecond = 100;
    ASSERT_EQ(std::sscanf(cpu[0].c_str(), "paused-cpu-ticks %d per %d", &ticks, &perSecond), 2) << cpu[0];
    // Two seconds paused: less than a tenth of one core (it was more than
    // a whole core when the paused window kept the effect running).
    EXPECT_LT(double(ticks) / perSecond, 0.2) << cpu[0];
}

TEST_F(LiveWindow, AVideoKeepsPlayingPastItsEnd) {
    // Four flat frames at 30 per second, shown through the pass-through
    // module: at a fixed step, frame 10 shows the clip's frame 10 % 4 = 2.
    const std::string clip = folder / "four.mkv";
    const std::uint8_t reds[4] = {20, 90, 160, 230};
    {
        media::VideoWriter writer(clip, *media::videoFormatForPath(clip), 64, 36, AVRational{1, 30}, AVRational{30, 1});
        for (int i = 0; i < 4; ++i) {
            media::Image picture(64, 36, false);
            for (std::size_t p = 0; p < picture.pixels.size(); p += 4) {
                picture.pixels[p] = reds[i];
                picture.pixels[p + 1] = 50;
                picture.pixels[p + 2] = 100;
                picture.pixels[p + 3] = 255;
            }
            writer.write(picture, i);
        }
        writer.finish();
    }
    const std::string shot = folder / "shot.png";
    const ToolRun r = live(
        {"--plugin", ORIN_PASSTHROUGH_MODULE, "--input", clip, "--fixed-step", "--frames", "11", "--screenshot", shot});
    ASSERT_EQ(r.status, 0) << r.err;
    const media::Image window = media::readPng(shot);
    const std::uint8_t* p = window.at(window.width - 40, window.height / 2);
    EXPECT_EQ(p[0], reds[2]) << "frame 10 shows the clip's frame 2 in its third pass";
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[2], 100);
}

TEST_F(LiveWindow, ARecordingHoldsEveryShownFrameAtThirtyASecondWithAFixedStep) {
    // R starts and stops a recording; the frames, read back while the next
    // one renders, reach the file in order, one every 1/30 s of host time.
    const std::string script = "cd " + shellQuoted(folder.path()) + "\n" +
                               startAndFindWindow({"--size", "160x90", "--fixed-step", "--no-panel"}) +
                               "xdotool windowfocus --sync \"$window\" key r\n"
                               "sleep 3; xdotool key r; sleep 0.5; xdotool key q\n"
                               "wait $tool\n";
    const ToolRun r = runOnDisplay(script, folder.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string recording;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().extension() == ".mkv") recording = entry.path().string();
    ASSERT_FALSE(recording.empty()) << r.out << r.err;
    int frames = 0;
    ASSERT_EQ(std::sscanf(r.out.substr(r.out.find("recorded ")).c_str(), "recorded %d frames", &frames), 1) << r.out;

    media::VideoReader reader(recording);
    EXPECT_EQ(reader.frameRate().num, 30);
    EXPECT_EQ(reader.frameRate().den, 1);
    std::vector<double> seconds;
    for (media::VideoFrame frame; reader.read(frame);) seconds.push_back(frame.seconds);
    ASSERT_EQ(int(seconds.size()), frames);
    ASSERT_GE(frames, 2) << "three seconds hold a few frames even on a slow machine";
    // Matroska keeps times in whole milliseconds.
    for (std::size_t i = 0; i < seconds.size(); ++i) EXPECT_NEAR(seconds[i], double(i) / 30.0, 0.5e-3) << i;
}

// Ctrl-C (or SIGTERM, SIGHUP: the same path) during a recording: the tool
// quits with 128 + the signal and one message, and the recording, never
// completed, leaves no file, final or temporary.
TEST_F(LiveWindow, AStopSignalDropsTheRecordingAndEndsWithItsStatus) {
    const std::string script = "cd " + shellQuoted(folder.path()) + "\n" +
                               startAndFindWindow({"--size", "160x90", "--fixed-step", "--no-panel"}) +
                               "xdotool windowfocus --sync \"$window\" key r\n"
                               // To the tool itself: `timeout`, its parent, would pass the signal on
                               // twice (to the tool and to its process group), and a second one
                               // ends the tool at once.
                               "sleep 2; kill -INT $(cat /proc/$tool/task/$tool/children)\n"
                               "wait $tool\n";
    const ToolRun r = runOnDisplay(script, folder.path());
    EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
    const std::vector<std::string> lines = linesStartingWith(r.err, "orin-live:");
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_THAT(lines[0], ::testing::MatchesRegex("orin-live: error: interrupted by SIGINT; the recording to "
                                                  "orin-live-[0-9]{8}-[0-9]{6}\\.mkv was dropped"));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "stdout" || name == "stderr") << name << " left behind";
    }
}

struct BadStart {
    const char* name;
    std::string command;  // shell text; EXE the tool, DIR the test's folder
    bool onDisplay;
    const char* message;
};

class LiveWindowBadStart : public LiveWindow, public ::testing::WithParamInterface<BadStart> {};

TEST_P(LiveWindowBadStart, GivesOneMessageAndStatusOneWithNoWindowLeft) {
    const BadStart& c = GetParam();
    const auto filled = [&](std::string text) {
        for (std::size_t at; (at = text.find("EXE")) != std::string::npos;)
            text.replace(at, 3, shellQuoted(ORIN_LIVE_EXE) + " --size 320x180 --frames 2");
        for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, folder.path());
        return text;
    };
    const std::string command = filled(c.command);
    // After the tool has gone, no window of it may be left on the display.
    const std::string script = command + "; status=$?; xdotool search --name orin-live >&2 && status=99; exit $status";
    const ToolRun r = c.onDisplay
                          ? runOnDisplay(script, folder.path())
                          : runShell("env -u DISPLAY -u WAYLAND_DISPLAY sh -c " + shellQuoted(command), folder.path());
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> lines = linesStartingWith(r.err, "orin-live:");
    ASSERT_THAT(lines, SizeIs(1)) << r.err;
    EXPECT_THAT(lines[0], HasSubstr(filled(c.message)));
}

const BadStart kBadStarts[] = {
    {"MissingInput", "EXE --input DIR/none.mp4", true, "input 'DIR/none.mp4' does not exist"},
    {"UnreadableVideo", "echo garbage >DIR/clip.mp4; EXE --input DIR/clip.mp4", true,
     "is not a video file that can be read"},
    {"CameraThatCannotOpen", "EXE --camera /dev/null", true, "cannot open camera '/dev/null'"},
    {"NoGL41Context", "MESA_GL_VERSION_OVERRIDE=3.3 EXE", true, "no OpenGL 4.1 core context"},
    {"PluginFailsToInstantiate", "FAKE_EFFECT_FAIL_INSTANTIATE=1 EXE --plugin " FAKE_EFFECT_MODULE, true,
     "INSTANTIATE"},
    {"PluginBreaksTheStateContract", "EXE --plugin " FAKE_EFFECT_MODULE " --param Misbehave=LeaveProgram", true,
     "broke the host's GL state contract: PROCESS_OPENGL: GL_CURRENT_PROGRAM"},
    {"PluginRaisesAGLError", "EXE --plugin " FAKE_EFFECT_MODULE " --param Misbehave=RaiseGLError", true,
     "PROCESS_OPENGL: GL error"},
    {"NoDisplay", "EXE", false, "no display"},
    {"UnreachableDisplay", "DISPLAY=:987 EXE", false, "the display cannot be reached (DISPLAY=:987)"},
    {"DeviceAsInput", "EXE --input /dev/null", true, "is a device or special file"},
    {"FolderWithoutPictures", "mkdir DIR/empty; EXE --input DIR/empty", true, "has no pictures (PNG or JPEG"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LiveWindowBadStart, ::testing::ValuesIn(kBadStarts),
                         [](const ::testing::TestParamInfo<BadStart>& info) { return info.param.name; });

}  // namespace
}  // namespace orin::testing
