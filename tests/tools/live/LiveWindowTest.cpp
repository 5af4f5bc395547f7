// orin-live in a real window: each test starts its own virtual X display
// (xvfb-run) with GL through Mesa's llvmpipe (GLX), runs the tool as a user
// would and looks at what it leaves: the window's pixels (--screenshot),
// the P line, the exit status and the one error message. Every run also
// proves the host's state contract and the absence of GL errors on each of
// its frames, as the tool ends with status 1 on the first broken one.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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

// The tool's window for a 320x180 output opens 970x360: the panel is the
// left 330 pixels, the picture (scaled to 640x360) beside it.
constexpr int kPanelRight = 330;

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

// Bright petal pixels right of column `left`: the effect's flowers in the
// default palette.
int petalPixels(const media::Image& shot, std::uint32_t left = kPanelRight) {
    int count = 0;
    for (std::uint32_t y = 0; y < shot.height; ++y)
        for (std::uint32_t x = left; x < shot.width; ++x) {
            const std::uint8_t* p = shot.at(x, y);
            count += p[0] > 170 && p[2] > 170 && p[1] < 140;
        }
    return count;
}

// The largest difference of one channel between `shot` from column `left`
// on and the whole of `alone`, which must be as large as that part.
int largestDifference(const media::Image& shot, std::uint32_t left, const media::Image& alone) {
    int largest = 0;
    for (std::uint32_t y = 0; y < alone.height; ++y)
        for (std::uint32_t x = 0; x < alone.width; ++x)
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(int(shot.at(left + x, y)[c]) - int(alone.at(x, y)[c])));
    return largest;
}

TEST_F(LiveWindow, ThePanelStandsBesideThePictureNeverOverIt) {
    const std::string withPanel = folder / "panel.png", alone = folder / "alone.png", inputOnly = folder / "input.png";
    const std::vector<std::string> common = {"--size", "320x180", "--fixed-step", "--frames", "3"};
    const auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolRun r = live(args);
        EXPECT_EQ(r.status, 0) << r.err;
    };
    run({"--screenshot", withPanel});
    run({"--screenshot", alone, "--no-panel"});
    run({"--screenshot", inputOnly, "--param", "Mix=0"});

    const media::Image shot = media::readPng(withPanel);
    ASSERT_EQ(shot.width, 970u) << "the picture at 640x360 and the panel beside it";
    ASSERT_EQ(shot.height, 360u);
    // The panel's title bar (Dear ImGui's dark style, active title).
    for (std::uint32_t x : {40u, 160u, 300u}) {
        const std::uint8_t* p = shot.at(x, 8);
        EXPECT_NEAR(p[0], 41, 12) << "panel title bar at x " << x;
        EXPECT_NEAR(p[1], 74, 12) << "panel title bar at x " << x;
        EXPECT_NEAR(p[2], 122, 12) << "panel title bar at x " << x;
    }
    // Beside the panel, the picture as the window without the panel shows
    // it at the same scale: nothing of the panel lies over it.
    const media::Image pictureAlone = media::readPng(alone);
    ASSERT_EQ(pictureAlone.width, 640u) << "without the panel the window is the picture's alone";
    ASSERT_EQ(pictureAlone.height, 360u);
    EXPECT_LE(largestDifference(shot, kPanelRight, pictureAlone), 2);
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

// The orin-render command a P line prints, run here into the folder `out`
// for `frames` frames (a later --out replaces the one printed).
std::string renderPrinted(const std::string& line, const std::string& out, int frames) {
    return shellQuoted(ORIN_RENDER_EXE) + line.substr(std::string("orin-render").size()) + " --frames " +
           std::to_string(frames) + " --quiet --out " + shellQuoted(out);
}

TEST_F(LiveWindow, ALookSavedLiveLoadsAgainAndRendersTheSameFramesOffline) {
    // Started from a look; Right: Palette Gold -> Cyan; Down, Left: Size
    // down a step; L saves the look; Up, Right: Palette -> Purple; F5 loads
    // the saved look again (Cyan); P prints; Q quits.
    std::ofstream(folder / "start.txt") << "# where the show starts\nPalette = Gold\nDebris = 0\n";
    const std::string script =
        "cd " + shellQuoted(folder.path()) + "\n" +
        startAndFindWindow({"--size", "96x54", "--fixed-step", "--demo", "luma", "--look", "start.txt"}) +
        "xdotool windowfocus --sync \"$window\" key --delay 100 Right Down Left l Up Right F5 p q\n"
        "wait $tool\n";
    const ToolRun r = runOnDisplay(script, folder.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> saved = linesStartingWith(r.out, "orin-live: look saved to ");
    ASSERT_THAT(saved, SizeIs(1)) << r.out << r.err;
    const std::string look = saved[0].substr(std::string("orin-live: look saved to ").size());
    EXPECT_THAT(look, ::testing::MatchesRegex("orin-look-[0-9]{8}-[0-9]{6}\\.txt"));
    const std::string text = readFile(folder / look);
    EXPECT_THAT(text, HasSubstr("\nPalette = Cyan "));
    EXPECT_THAT(text, HasSubstr("\nSize = 0.076 "));
    EXPECT_THAT(text, HasSubstr("\nMask Source = Alpha (OrinAlpha) ")) << "every parameter is saved";
    EXPECT_THAT(linesStartingWith(r.out, "orin-live: look " + look + " loaded"), SizeIs(1)) << r.out;

    const std::vector<std::string> lines = linesStartingWith(r.out, "orin-render");
    ASSERT_THAT(lines, SizeIs(1)) << r.out;
    EXPECT_THAT(lines[0], HasSubstr("--param Palette=Cyan --param Size=0.076 --param Debris=0")) << "F5 went back";

    // The saved look and the printed line render the same frames.
    const ToolRun byLook = runShell(shellQuoted(ORIN_RENDER_EXE) + " --demo luma --size 96x54 --frames 2 --quiet" +
                                        " --look " + shellQuoted(folder / look) + " --out " +
                                        shellQuoted(folder / "by-look"),
                                    folder.path());
    ASSERT_EQ(byLook.status, 0) << byLook.err;
    const ToolRun byLine = runShell(renderPrinted(lines[0], folder / "by-line", 2), folder.path());
    ASSERT_EQ(byLine.status, 0) << byLine.err;
    const std::string frame = readFile(folder / "by-look/frame_0001.png");
    ASSERT_FALSE(frame.empty());
    EXPECT_TRUE(frame == readFile(folder / "by-line/frame_0001.png")) << "the look renders otherwise than P's line";
}

TEST_F(LiveWindow, OscMessagesChangeWhatPPrintsAndBadOnesAreToldAndLeft) {
    media::Image still(32, 18, false);
    for (std::size_t p = 0; p < still.pixels.size(); ++p) still.pixels[p] = p % 4 == 3 ? 255 : 90;
    media::writePng(folder / "still.png", still);
    const std::string send = shellQuoted(OSC_SEND_EXE) + " \"$port\" ";
    const std::string script =
        "cd " + shellQuoted(folder.path()) + "\n" +
        liveCommand({"--size", "96x54", "--fixed-step", "--osc-port", "0"}) + " >live.out & tool=$!\n"
        "for i in $(seq 300); do\n"
        "  port=$(sed -n 's|^orin-live: OSC remote control on osc.udp://127.0.0.1:\\([0-9]*\\)/$|\\1|p' live.out)\n"
        "  [ -n \"$port\" ] && break; sleep 0.1\n"
        "done\n"
        "window=$(xdotool search --onlyvisible --name orin-live | head -n 1)\n" +
        // An opaque picture under the alpha mask: the hint (waited for, as
        // the mask set below would make it needless); then a file that is
        // not there leaves the picture playing.
        send + "/orin/input s:still.png\n" +
        "for i in $(seq 300); do grep -q 'has no alpha' live.out && break; sleep 0.1; done\n" + send +
        "/orin/input s:none.mp4\n" +
        send + "/orin/param/Palette s:Gold\n" + send + "/orin/param/body-tint f:0.25\n" + send +
        "/orin/param/Mask_Source i:1\n" +
        // Four that cannot be used, and a look that is not there.
        send + "/orin/param/Size f:5\n" + send + "/orin/param/Nope f:1\n" + send + "/orin/param/Size b:xyzw\n" +
        send + "/orin/quit\n" + send + "/orin/look s:missing.txt\n" +
        send + "/orin/record i:1; sleep 1; " + send + "/orin/record i:0; sleep 1\n"
        "xdotool windowfocus --sync \"$window\" key p q\n"
        "wait $tool; status=$?; cat live.out; exit $status\n";
    const ToolRun r = runOnDisplay(script, folder.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const std::vector<std::string> lines = linesStartingWith(r.out, "orin-render");
    ASSERT_THAT(lines, SizeIs(1)) << r.out << r.err;
    EXPECT_THAT(lines[0], HasSubstr("--input still.png "));
    EXPECT_THAT(lines[0], HasSubstr("--param Palette=Gold --param Body_Tint=0.25 --param 'Mask_Source=Luma Key'"));
    EXPECT_THAT(lines[0], ::testing::Not(HasSubstr("Size=")));
    EXPECT_THAT(linesStartingWith(r.out, "orin-live: Body Tint = 0.25"), SizeIs(1)) << r.out;
    EXPECT_THAT(linesStartingWith(r.out, "orin-live: this input has no alpha"), SizeIs(1)) << r.out;
    EXPECT_THAT(linesStartingWith(r.out, "orin-live: recorded "), SizeIs(1)) << r.out;

    EXPECT_THAT(linesStartingWith(r.err, "orin-live: OSC message ignored: "), SizeIs(4)) << r.err;
    EXPECT_THAT(r.err, HasSubstr("parameter Size: 5 is outside its range"));
    EXPECT_THAT(r.err, HasSubstr("no parameter 'Nope'"));
    EXPECT_THAT(r.err, HasSubstr("unknown address /orin/quit"));
    EXPECT_THAT(linesStartingWith(r.err, "orin-live: look not loaded: missing.txt: cannot open"), SizeIs(1)) << r.err;
    EXPECT_THAT(linesStartingWith(r.err, "orin-live: input not changed (still "), SizeIs(1)) << r.err;
}

TEST_F(LiveWindow, AQuickKeyTapIsKeptAtTwoFramesASecond) {
    // At 2 frames a second every key below is pressed and released within
    // one frame. Down selects Size, Return turns its slider into a text
    // field; "0.15", two taps of Backspace, "1" and Return make it 0.1. A
    // lost tap leaves "0.151" or "0.11" (0.2 or 0.11 once clamped and taken).
    const std::string script =
        "cd " + shellQuoted(folder.path()) + "\n" +
        startAndFindWindow({"--size", "160x90", "--fixed-step", "--max-fps", "2", "--demo", "luma"}) +
        "sleep 1; xdotool windowfocus --sync \"$window\" key Down Return; sleep 1.5\n"
        "xdotool type --delay 10 0.15; xdotool key --delay 10 BackSpace BackSpace\n"
        "xdotool type --delay 10 1; xdotool key Return; sleep 6\n"
        "xdotool key p; sleep 1.5; xdotool key q\n"
        "wait $tool\n";
    const ToolRun r = runOnDisplay(script, folder.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = linesStartingWith(r.out, "orin-render");
    ASSERT_THAT(lines, SizeIs(1)) << r.out;
    EXPECT_THAT(lines[0], ::testing::EndsWith(" --param Size=0.1"));
}

TEST_F(LiveWindow, UpFromTheFirstParameterScrollsTheLastIntoView) {
    // The window is 360 high: the last parameter (Render Scale) is far
    // below the panel's fold. Up from the first selects it, and the panel
    // must show it: its highlighted control in view.
    const std::string shot = folder / "shot.png";
    const std::string script = "cd " + shellQuoted(folder.path()) + "\n" +
                               startAndFindWindow({"--size", "320x180", "--fixed-step", "--screenshot", shot}) +
                               "sleep 1; xdotool windowfocus --sync \"$window\" key Up; sleep 2; xdotool key q\n"
                               "wait $tool\n";
    const ToolRun r = runOnDisplay(script, folder.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const media::Image window = media::readPng(shot);
    // The selected control's purple over the panel's dark background.
    int highlighted = 0;
    for (std::uint32_t y = 0; y < window.height; ++y)
        for (std::uint32_t x = 0; x < std::uint32_t(kPanelRight); ++x) {
            const std::uint8_t* p = window.at(x, y);
            highlighted += std::abs(p[0] - 122) < 20 && std::abs(p[1] - 58) < 20 && std::abs(p[2] - 133) < 20;
        }
    EXPECT_GT(highlighted, 1000) << "the selected parameter is out of sight";
}

// Shell text printing the main window's place and size as "geometry X Y W H".
const char* const kPrintGeometry =
    "eval $(xdotool getwindowgeometry --shell \"$window\"); echo \"geometry $X $Y $WIDTH $HEIGHT\"\n";

TEST_F(LiveWindow, FullScreenCoversTheDisplayAndEscLeavesItWithoutQuitting) {
    // No window manager runs on the virtual display: full screen must
    // still cover it exactly, and be drawn at that size. F again at the
    // end: the window quits in full screen.
    const std::string shot = folder / "shot.png";
    const std::string script = "cd " + shellQuoted(folder.path()) + "\n" +
                               startAndFindWindow({"--size", "160x90", "--fixed-step", "--screenshot", shot}) +
                               kPrintGeometry + "xdotool windowfocus --sync \"$window\" key f; sleep 2\n" +
                               kPrintGeometry + "xdotool key Escape; sleep 2\n" + kPrintGeometry +
                               "kill -0 $tool && echo alive\n"
                               "xdotool key f; sleep 2; xdotool key q; wait $tool\n";
    const ToolRun r = runOnDisplay(script, folder.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> geometry = linesStartingWith(r.out, "geometry");
    ASSERT_THAT(geometry, SizeIs(3)) << r.out;
    EXPECT_EQ(geometry[1], "geometry 0 0 1280 720") << "full screen on a 1280x720 display";
    EXPECT_EQ(geometry[2], geometry[0]) << "back where and as large as it was";
    EXPECT_THAT(linesStartingWith(r.out, "alive"), SizeIs(1)) << "Esc quit the tool";
    const media::Image window = media::readPng(shot);
    EXPECT_EQ(window.width, 1280u);
    EXPECT_EQ(window.height, 720u);
    EXPECT_GT(petalPixels(window), 1000) << "the picture beside the panel, scaled up to the display's height";
}

TEST_F(LiveWindow, QWhileRecordingAsksOnceAndTheFileIsComplete) {
    // Without the panel: the recording's red dot and time at the top right
    // of the picture, the first Q's question on the message line at the
    // bottom; the second Q quits and the recording is whole.
    const std::string shot = folder / "shot.png";
    const std::string script =
        "cd " + shellQuoted(folder.path()) + "\n" +
        startAndFindWindow({"--size", "320x180", "--fixed-step", "--no-panel", "--screenshot", shot}) +
        "xdotool windowfocus --sync \"$window\" key r; sleep 2; xdotool key q; sleep 2\n"
        "kill -0 $tool && echo alive\n"
        "xdotool key q; wait $tool\n";
    const ToolRun r = runOnDisplay(script, folder.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(linesStartingWith(r.out, "alive"), SizeIs(1)) << "the first Q quit while recording";

    std::string recording;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().extension() == ".mkv") recording = entry.path().string();
    ASSERT_FALSE(recording.empty()) << r.out << r.err;
    int frames = 0;
    ASSERT_EQ(std::sscanf(r.out.substr(r.out.find("recorded ")).c_str(), "recorded %d frames", &frames), 1) << r.out;
    ASSERT_GE(frames, 2);
    media::VideoReader reader(recording);
    int read = 0;
    for (media::VideoFrame frame; reader.read(frame);) ++read;
    EXPECT_EQ(read, frames) << "the recording was not completed";

    // The last frame drawn, with both overlays: a red dot in the top right
    // quarter, the dark red box of the question in the bottom left.
    const media::Image window = media::readPng(shot);
    int dot = 0, box = 0;
    for (std::uint32_t y = 0; y < window.height; ++y)
        for (std::uint32_t x = 0; x < window.width; ++x) {
            const std::uint8_t* p = window.at(x, y);
            const bool top = y < window.height / 4, right = x > window.width * 3 / 4;
            dot += top && right && p[0] > 180 && p[1] < 70 && p[2] < 70;
            box += !top && !right && y > window.height * 3 / 4 && p[0] > 70 && p[0] < 140 && p[1] < 40 && p[2] < 40;
        }
    EXPECT_GT(dot, 20) << "no recording indicator";
    EXPECT_GT(box, 500) << "no question on the message line";
}

TEST_F(LiveWindow, TheOutputWindowShowsThePictureAloneCoveringItsDisplay) {
    // A flat clip through the pass-through module: the output window on
    // display 0 (the virtual display has one) covers all of it with the
    // clip's colour, the panel and the main window under it unseen.
    const std::string clip = folder / "flat.mkv";
    {
        media::VideoWriter writer(clip, *media::videoFormatForPath(clip), 64, 36, AVRational{1, 30}, AVRational{30, 1});
        media::Image picture(64, 36, false);
        for (std::size_t p = 0; p < picture.pixels.size(); p += 4) {
            picture.pixels[p] = 200;
            picture.pixels[p + 1] = 120;
            picture.pixels[p + 2] = 40;
            picture.pixels[p + 3] = 255;
        }
        for (int i = 0; i < 2; ++i) writer.write(picture, i);
        writer.finish();
    }
    const std::string root = folder / "root.png";
    const std::string script = "cd " + shellQuoted(folder.path()) + "\n" +
                               startAndFindWindow({"--plugin", ORIN_PASSTHROUGH_MODULE, "--input", clip,
                                                   "--fixed-step", "--output-display", "0"}) +
                               "sleep 2\n"
                               "output=$(xdotool search --onlyvisible --name 'Orin Petalfall output' | head -n 1)\n"
                               "eval $(xdotool getwindowgeometry --shell \"$output\")\n"
                               "echo \"output $X $Y $WIDTH $HEIGHT\"\n"
                               "import -window root " + shellQuoted(root) + "\n"
                               "xdotool windowfocus --sync \"$window\" key q; wait $tool\n";
    const ToolRun r = runOnDisplay(script, folder.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(linesStartingWith(r.out, "output"), ::testing::ElementsAre("output 0 0 1280 720")) << r.out;
    const media::Image screen = media::readPng(root);
    ASSERT_EQ(screen.width, 1280u);
    ASSERT_EQ(screen.height, 720u);
    int other = 0;
    for (std::uint32_t y = 0; y < screen.height; y += 4)
        for (std::uint32_t x = 0; x < screen.width; x += 4) {
            const std::uint8_t* p = screen.at(x, y);
            other += std::abs(p[0] - 200) > 3 || std::abs(p[1] - 120) > 3 || std::abs(p[2] - 40) > 3;
        }
    EXPECT_EQ(other, 0) << "the display shows more than the picture";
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
    {"LookThatCannotBeUsed", "printf 'Palette = Gold\\nSize = 9\\n' >DIR/look.txt; EXE --look DIR/look.txt", true,
     "DIR/look.txt:2: parameter Size: 9 is outside its range"},
    {"CameraByAnUnknownName", "EXE --camera 'No Such Camera'", true, "no camera named 'No Such Camera'"},
    {"InputAsAnArgumentThatIsMissing", "EXE DIR/none.mp4", true, "input 'DIR/none.mp4' does not exist"},
    // An address of no interface of this machine (documentation range): the
    // socket cannot be bound; nothing is sent anywhere.
    {"OscHostOfAnotherMachine", "EXE --osc-port 0 --osc-host 192.0.2.1", true,
     "cannot listen for OSC on 192.0.2.1 port 0"},
    {"NoSuchOutputDisplay", "EXE --output-display 3", true, "there is no display 3: displays are numbered 0 to 0"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LiveWindowBadStart, ::testing::ValuesIn(kBadStarts),
                         [](const ::testing::TestParamInfo<BadStart>& info) { return info.param.name; });

}  // namespace
}  // namespace orin::testing
