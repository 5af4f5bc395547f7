// orin-render runs the effect on the time of the video it makes: frame i at
// i/F, whatever the machine's speed. The tool switches the module to host
// time itself (the tests leave FX_DEMO_CLOCK unset), so the same command
// gives the same bytes, and the flowers move as far as the frame rate says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "RenderToolRun.h"
#include "media/Image.h"
#include "media/PngIO.h"
#include "support/TempFolder.h"

namespace orin::testing {
namespace {

namespace fs = std::filesystem;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file under `root` by its path below it, with its bytes.
std::map<std::string, std::string> treeBytes(const std::string& root) {
    std::map<std::string, std::string> files;
    if (fs::is_regular_file(root)) return {{"", fileBytes(root)}};
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = fileBytes(entry.path());
    return files;
}

// Mean absolute difference of two pictures' channels, 0..255.
double meanDifference(const media::Image& a, const media::Image& b) {
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(std::max<std::size_t>(a.pixels.size(), 1));
}

class RenderClock : public ::testing::Test {
protected:
    void SetUp() override {
        // The tool must choose the clock itself.
        ::unsetenv("FX_DEMO_CLOCK");
    }
    ToolRun run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--quiet", "--size", "64x36"});
        return runRenderTool(args, folder.path());
    }

    TempFolder folder;
};

class RenderClockRepeat : public RenderClock, public ::testing::WithParamInterface<const char*> {};

TEST_P(RenderClockRepeat, TheSameCommandGivesTheSameBytes) {
    const std::string name = GetParam();
    std::map<std::string, std::string> runs[2];
    for (int i = 0; i < 2; ++i) {
        const std::string out = folder / ("run" + std::to_string(i) + "/" + name);
        const ToolRun r = run({"--frames", "3", "--out", out});
        ASSERT_EQ(r.status, 0) << r.err;
        runs[i] = treeBytes(out);
    }
    ASSERT_FALSE(runs[0].empty());
    EXPECT_TRUE(runs[0] == runs[1]) << name << ": two runs of one render differ";
}

// A folder of PNG frames, and the video files whose encoding is exact
// (FFV1, ProRes) or deterministic (x264): no random id or date in them.
INSTANTIATE_TEST_SUITE_P(Outputs, RenderClockRepeat, ::testing::Values("frames", "look.mkv", "look.mov", "look.mp4"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

TEST_F(RenderClock, TheFlowersMoveAsFarAsTheFrameRateSays) {
    // A still picture, so that only the effect's own time moves anything:
    // an opaque figure on a transparent ground.
    media::Image still(64, 36, true);
    for (std::uint32_t y = 8; y < 30; ++y)
        for (std::uint32_t x = 26; x < 38; ++x) {
            std::uint8_t* p = still.at(x, y);
            p[0] = 200, p[1] = 160, p[2] = 120, p[3] = 255;
        }
    media::writePng(folder / "still.png", still);

    double change[2];
    media::Image first[2];
    const char* rates[2] = {"30", "1"};
    for (int i = 0; i < 2; ++i) {
        const std::string out = folder / ("at" + std::string(rates[i]));
        const ToolRun r = run({"--input", folder / "still.png", "--fps", rates[i], "--frames", "2", "--out", out});
        ASSERT_EQ(r.status, 0) << r.err;
        first[i] = media::readPng(out + "/frame_0000.png");
        change[i] = meanDifference(first[i], media::readPng(out + "/frame_0001.png"));
    }
    EXPECT_EQ(first[0].pixels, first[1].pixels) << "frame 0 is at time 0 at any frame rate";
    EXPECT_GT(change[1], 3.0 * change[0]) << "a second between frames moves the picture further than 1/30 s: "
                                          << change[0] << " at 30 fps, " << change[1] << " at 1 fps";
}

}  // namespace
}  // namespace orin::testing
