// The performance log with a driven clock and a scratch folder: when it
// switches on and off, when it writes, what a line says, where it goes, and
// that its GPU queries come and go with it. Frames here draw nothing; the
// GPU timestamps still arrive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/FakePerfLogWorld.h"
#include "support/GLTest.h"
#include "support/TempFolder.h"
#include "diagnostics/PerfLog.h"
#include "host/HostFramebuffer.h"

namespace orin::testing {
namespace {

std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

class PerfLogGpuTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        target = std::make_unique<host::HostFramebuffer>(256, 256);
        std::filesystem::create_directories(folder / "docs");
        world.folders = {folder / "docs/"};
        world.currentDirectory = folder / "cwd-";
    }
    void TearDown() override {
        log.releaseGL();
        target.reset();
        GLTest::TearDown();
    }

    // One frame at the current clock, `seconds` long, with a little GPU
    // work between its stamps.
    void frame(double seconds = 1.0 / 60.0, int width = 1920, int height = 1080, float scale = 1.0f) {
        log.frameBegin();
        glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer());
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        world.clock += seconds;
        log.frameEnd(width, height, scale);
    }
    // Frames at 60 fps for `seconds`.
    void run(double seconds, int width = 1920, int height = 1080, float scale = 1.0f) {
        for (int i = 0; i < int(seconds * 60.0 + 0.5); ++i) frame(1.0 / 60.0, width, height, scale);
    }
    std::string logPath() const { return world.folders[0] + "perf.log"; }
    void mark() { std::ofstream(world.folders[0] + "perf_on"); }

    TempFolder folder;
    std::unique_ptr<host::HostFramebuffer> target;
    FakePerfLogWorld world;
    PerfSwitchScan scan;
    PerfLog log{world, scan};
};

TEST_F(PerfLogGpuTest, OffItTouchesNothing) {
    run(12.0);
    EXPECT_FALSE(log.enabled());
    EXPECT_FALSE(log.queriesGenerated()) << "no GPU query made";
    EXPECT_TRUE(world.opened.empty()) << "no file opened";
    EXPECT_FALSE(std::filesystem::exists(logPath()));
}

TEST_F(PerfLogGpuTest, TheMarkerSwitchesItOnAndOffWithinACheck) {
    run(1.0);
    mark();
    const double markedAt = world.clock;
    double onAt = 0.0;
    while (!log.enabled() && world.clock < markedAt + 10.0) {
        onAt = world.clock;
        frame();
    }
    // The instance looks every 3 s at a scan that is at most 3 s old.
    ASSERT_TRUE(log.enabled());
    EXPECT_LE(onAt - markedAt, 6.0);

    // The first line 5 s after logging turned on, then one every 5 s.
    double firstLineAt = 0.0;
    while (linesOf(logPath()).empty() && world.clock < onAt + 10.0) {
        frame();
        firstLineAt = world.clock;
    }
    EXPECT_NEAR(firstLineAt - onAt, 5.0, 1.0 / 60.0 + 1e-9);
    run(5.1);
    EXPECT_EQ(linesOf(logPath()).size(), 2u);

    std::filesystem::remove(world.folders[0] + "perf_on");
    run(6.1);
    EXPECT_FALSE(log.enabled()) << "off again as fast";
    const std::size_t lines = linesOf(logPath()).size();
    run(10.0);
    EXPECT_EQ(linesOf(logPath()).size(), lines) << "off: no more lines";
}

TEST_F(PerfLogGpuTest, ALineSaysWhatTheWindowMeasured) {
    world.variable = true;
    world.name = "Orin Petalfall";
    // The first frame turns it on; 300 frames at 60 fps fill the window. The
    // output is the host viewport's size; the reduced render size is not.
    for (int i = 0; i < 300; ++i) frame(1.0 / 60.0, 1280, 720, 0.75f);
    frame(1.0 / 60.0, 1280, 720, 0.75f);
    const std::vector<std::string> lines = linesOf(logPath());
    ASSERT_EQ(lines.size(), 1u);
    // The name padded to 16, the size as %5dx%-5d, the scale without decimals.
    const std::regex format(
        R"(2026-12-13 21:04:05  Orin Petalfall     1280x720   scale  75%   (\d+\.\d) fps  gpu +(-?\d+\.\d\d) ms \(max +(\d+\.\d\d)\)  cpu +(\d+\.\d\d) ms \(max +(\d+\.\d\d)\))");
    std::smatch fields;
    ASSERT_TRUE(std::regex_match(lines[0], fields, format)) << lines[0];
    EXPECT_NEAR(std::stod(fields[1]), 60.0, 0.3) << "this instance's frames per second";
    // The GPU columns: a mean within its maximum, or no sample at all. (How
    // far apart a driver stamps the ends of a cheap frame is its own affair.)
    const double gpuMean = std::stod(fields[2]), gpuMax = std::stod(fields[3]);
    if (gpuMean < 0.0) {
        EXPECT_EQ(gpuMean, -1.0);
        EXPECT_EQ(gpuMax, 0.0);
    } else {
        EXPECT_LE(gpuMean, gpuMax);
    }
    EXPECT_NEAR(std::stod(fields[4]), 1000.0 / 60.0, 0.02) << "each frame took 1/60 s between its calls";
    EXPECT_NEAR(std::stod(fields[5]), 1000.0 / 60.0, 0.02);
}

TEST_F(PerfLogGpuTest, AWindowWithoutAGpuSampleSaysSo) {
    world.variable = true;
    frame(0.0);  // on: the window starts
    // One long frame: its own stamps are still in flight when it writes.
    frame(6.0);
    const std::vector<std::string> lines = linesOf(logPath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("gpu  -1.00 ms (max   0.00)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("scale 100%"), std::string::npos) << lines[0];
}

TEST_F(PerfLogGpuTest, WhereTheLinesGo) {
    struct Case {
        const char* what;
        bool variable;
        std::vector<int> markers;  // candidates holding "perf_on"
        bool folders;              // candidates exist at all
        int logIn;                 // candidate index, or -1 for the current directory
    };
    const Case cases[] = {
        {"a marker in both: the first", false, {0, 1}, true, 0},
        {"a marker in the second only", false, {1}, true, 1},
        {"the variable: the first candidate", true, {}, true, 0},
        {"the variable and no candidate: the current directory", true, {}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePerfLogWorld place;
        place.variable = c.variable;
        place.currentDirectory = folder / "cwd-";
        if (c.folders) {
            for (const char* name : {"one", "two"}) {
                std::filesystem::create_directories(folder / name);
                place.folders.push_back(folder / (std::string(name) + "/"));
            }
        }
        for (int m : c.markers) std::ofstream(place.folders[std::size_t(m)] + "perf_on");
        PerfSwitchScan ownScan;
        PerfLog own(place, ownScan);
        for (int i = 0; i < 2; ++i) {
            own.frameBegin();
            place.clock += 5.0;
            own.frameEnd(64, 36, 1.0f);
        }
        ASSERT_FALSE(place.opened.empty());
        EXPECT_EQ(place.opened.front(), c.logIn < 0 ? std::string("perf.log")
                                                    : place.folders[std::size_t(c.logIn)] + "perf.log");
        own.releaseGL();
        for (const std::string& candidate : place.folders) std::filesystem::remove_all(candidate);
    }
}

TEST_F(PerfLogGpuTest, AMissingFolderDropsTheLineAndStartsANewWindow) {
    world.variable = true;
    world.folders = {folder / "gone/"};
    run(5.1);
    EXPECT_EQ(world.opened.size(), 1u) << "it tried once";
    EXPECT_FALSE(std::filesystem::exists(folder / "gone")) << "no folder is made";
    run(4.9);
    EXPECT_EQ(world.opened.size(), 1u) << "the next try only after a new window of 5 s";
    run(0.2);
    EXPECT_EQ(world.opened.size(), 2u);
}

TEST_F(PerfLogGpuTest, GlReleaseDeletesTheQueriesAndTheNextFrameMakesThemAgain) {
    world.variable = true;
    run(1.0);
    ASSERT_TRUE(log.queriesGenerated());
    log.releaseGL();
    EXPECT_FALSE(log.queriesGenerated());
    EXPECT_TRUE(log.enabled()) << "the switch survives the release";
    frame();
    EXPECT_TRUE(log.queriesGenerated());
}

}  // namespace
}  // namespace orin::testing
