// R in orin-live: pictures recorded behind the GL thread come out in order
// at their host times, a paused picture is not recorded twice, and a
// recording dropped or never given a frame leaves no file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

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
    recorder.start(path, 16, 8);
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

TEST(Recorder, ADroppedOrEmptyRecordingLeavesNoFile) {
    TempFolder folder;
    Recorder recorder;
    recorder.start(folder / "dropped.mkv", 16, 8);
    recorder.add(shade(10), 1.0);
    recorder.drop();
    recorder.start(folder / "empty.mkv", 16, 8);
    EXPECT_THROW(recorder.stop(), std::runtime_error);
    {
        Recorder forgotten;
        forgotten.start(folder / "forgotten.mkv", 16, 8);
        forgotten.add(shade(10), 1.0);
    }
    EXPECT_TRUE(fs::is_empty(folder.path())) << "no file and no temporary file left";
}

}  // namespace
}  // namespace orin::live
