// R in orin-live: pictures recorded behind the GL thread come out in order
// at their host times, a paused picture is not recorded twice, and a
// recording dropped or never given a frame leaves no file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

#include "media/VideoReader.h"
#include "support/TempFolder.h"
#include "tools/live/Recorder.h"

namespace orin::live {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

media::Image shade(std::uint8_t green) {
    media::Image picture(16, 8, true);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i + 1] = green;
        picture.pixels[i + 3] = 255;
    }
    return picture;
}

TEST(Recorder, WritesThePicturesAtTheirHostTimesLeavingPausedOnesOut) {
    TempFolder folder;
    const std::string path = folder / "take.mkv";
    Recorder recorder;
    recorder.start(path, 16, 8, RecordingTiming::AsShown);
    EXPECT_TRUE(recorder.active());
    recorder.add(shade(10), 5.0);
    recorder.add(shade(100), 5.1);
    recorder.add(shade(100), 5.1);  // paused: the same host time again
    recorder.add(shade(200), 5.25);
    EXPECT_FALSE(fs::exists(path)) << "the file appears only when complete";
    EXPECT_EQ(recorder.stop(), 3u);
    EXPECT_FALSE(recorder.active());

    media::VideoReader reader(path);
    std::vector<int> greens;
    std::vector<double> seconds;
    media::VideoFrame frame;
    while (reader.read(frame)) {
        greens.push_back(frame.picture.at(2, 2)[1]);
        seconds.push_back(frame.seconds);
    }
    EXPECT_THAT(greens, ::testing::ElementsAre(10, 100, 200));
    EXPECT_THAT(seconds,
                ::testing::ElementsAre(0.0, ::testing::DoubleNear(0.1, 1e-9), ::testing::DoubleNear(0.25, 1e-9)));
}

// What a player or prober reads as the recording's rate: exactly 30 a
// second when host time advanced 1/30 s a frame; otherwise the rate the
// frames really came at (here 10 a second), not a nominal 30.
TEST(Recorder, TheFileSaysTheRateItsFramesKeep) {
    TempFolder folder;
    const struct {
        RecordingTiming timing;
        double step;  // host seconds between frames
        double rate;  // frames per second the file reports
    } cases[] = {
        {RecordingTiming::FixedStep, 1.0 / 30.0, 30.0},
        {RecordingTiming::AsShown, 0.1, 10.0},
    };
    for (const auto& c : cases) {
        const std::string path = folder / (c.timing == RecordingTiming::FixedStep ? "fixed.mkv" : "shown.mkv");
        Recorder recorder;
        recorder.start(path, 16, 8, c.timing);
        for (int i = 0; i < 12; ++i) recorder.add(shade(std::uint8_t(10 * i)), 2.0 + i * c.step);
        ASSERT_EQ(recorder.stop(), 12u);

        media::VideoReader reader(path);
        EXPECT_NEAR(av_q2d(reader.frameRate()), c.rate, 0.05) << path;
        std::vector<double> seconds;
        for (media::VideoFrame frame; reader.read(frame);) seconds.push_back(frame.seconds);
        ASSERT_EQ(seconds.size(), 12u);
        for (std::size_t i = 0; i < seconds.size(); ++i)
            EXPECT_NEAR(seconds[i], double(i) * c.step, 1e-3) << path << " frame " << i;
    }
}

TEST(Recorder, ADroppedOrEmptyRecordingLeavesNoFile) {
    TempFolder folder;
    Recorder recorder;
    recorder.start(folder / "dropped.mkv", 16, 8, RecordingTiming::AsShown);
    recorder.add(shade(10), 1.0);
    recorder.drop();
    recorder.start(folder / "empty.mkv", 16, 8, RecordingTiming::FixedStep);
    EXPECT_THROW(recorder.stop(), std::runtime_error);
    {
        Recorder forgotten;
        forgotten.start(folder / "forgotten.mkv", 16, 8, RecordingTiming::AsShown);
        forgotten.add(shade(10), 1.0);
    }
    EXPECT_TRUE(fs::is_empty(folder.path())) << "no file and no temporary file left";
}

// The encoder's thread cannot start (no threads left): the recording never
// begins, its file is gone, and the frames that follow are not recorded,
// as if R had not been pressed; a later start works.
TEST(Recorder, ARecordingWhoseThreadCannotStartIsNotActiveAndLeavesNoFile) {
    TempFolder folder;
    bool threadsLeft = false;
    bool sinkOpened = false;
    Recorder recorder([&](std::unique_ptr<footage::FrameSink> sink, std::size_t depth) {
        sinkOpened = sink != nullptr;
        if (!threadsLeft) throw std::system_error(EAGAIN, std::generic_category(), "cannot start a thread");
        return std::make_unique<footage::BackgroundSink>(std::move(sink), depth);
    });
    EXPECT_THROW(recorder.start(folder / "take.mkv", 16, 8, RecordingTiming::AsShown), std::system_error);
    EXPECT_TRUE(sinkOpened) << "the file was made before the thread failed";
    EXPECT_FALSE(recorder.active());
    recorder.add(shade(10), 1.0);  // nothing to record into, and no crash
    EXPECT_EQ(recorder.stop(), 0u);
    EXPECT_TRUE(fs::is_empty(folder.path())) << "no file and no temporary file left";

    threadsLeft = true;
    recorder.start(folder / "take.mkv", 16, 8, RecordingTiming::AsShown);
    EXPECT_TRUE(recorder.active());
    recorder.add(shade(10), 1.0);
    EXPECT_EQ(recorder.stop(), 1u);
    EXPECT_TRUE(fs::exists(folder / "take.mkv"));
}

// A stop signal closes the recording's queue from its own thread: the
// recording can then no longer be completed, and is dropped.
TEST(Recorder, AnInterruptedRecordingIsNeverCompleted) {
    TempFolder folder;
    Recorder recorder;
    recorder.start(folder / "take.mkv", 16, 8, RecordingTiming::AsShown);
    recorder.add(shade(10), 1.0);
    std::thread([&] { recorder.interrupt(); }).join();
    recorder.add(shade(20), 2.0);
    EXPECT_THROW(recorder.stop(), std::runtime_error);
    EXPECT_FALSE(recorder.active());
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
}  // namespace orin::live
