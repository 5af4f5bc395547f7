// Frame sources and their decode-ahead worker: what is taken for a video,
// the times a video's frames carry, the texels the worker prepares, and a
// worker that a thread waiting on it can be released from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "media/DemoPerformer.h"
#include "media/PngIO.h"
#include "media/VideoWriter.h"
#include "support/FootageFiles.h"
#include "support/TempFolder.h"
#include "tools/footage/DecodeAhead.h"
#include "tools/footage/FrameSource.h"

namespace orin::footage {
namespace {

namespace fs = std::filesystem;
using media::Image;
using orin::testing::TempFolder;
using ::testing::DoubleNear;
using ::testing::ElementsAre;

Image flat(std::uint8_t red) {
    Image picture(16, 8, true);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i] = red;
        picture.pixels[i + 3] = 255;
    }
    return picture;
}

// Five frames of 16x8 at 25 per second, one left out (ticks 0 1 2 4 5), in
// FFV1, each a flat red of its own.
std::string writeClip(const TempFolder& folder) {
    const std::string path = folder / "clip.mkv";
    media::VideoWriter writer(path, *media::videoFormatForPath(path), 16, 8, AVRational{1, 25}, AVRational{25, 1});
    const std::int64_t ticks[] = {0, 1, 2, 4, 5};
    for (int i = 0; i < 5; ++i) writer.write(flat(std::uint8_t(40 * (i + 1))), ticks[i]);
    writer.finish();
    return path;
}

TEST(FrameSource, AFileIsAVideoUnlessItsBytesOrNameSayPicture) {
    TempFolder folder;
    const std::string clip = writeClip(folder);
    media::writePng(folder / "still.png", flat(10));
    fs::copy_file(folder / "still.png", folder / "named.mp4");
    orin::testing::writeBytes(folder / "damaged.png", {'n', 'o', 't'});
    const struct {
        std::string input;
        bool video;
    } cases[] = {
        {clip, true},
        {folder / "still.png", false},
        {folder / "named.mp4", false},   // a PNG by its first bytes, whatever its name
        {folder / "damaged.png", false},  // named a picture: the picture reader says what is wrong
        {folder.path(), false},           // a folder of pictures
        {folder / "*.png", false},        // a glob
        {folder / "missing.mkv", false},  // no file: taken as a pattern, which matches nothing
    };
    for (const auto& c : cases) EXPECT_EQ(isVideoInput(c.input), c.video) << c.input;
}

TEST(FrameSource, AVideoGivesItsOwnTimesOrThoseOfARateAsAsked) {
    TempFolder folder;
    FootageRequest request;
    request.input = writeClip(folder);
    const auto collect = [](FrameSource& source) {
        std::vector<double> seconds;
        for (SourceFrame frame; source.next(frame);) seconds.push_back(frame.seconds);
        return seconds;
    };

    const auto unchecked = openFrameSource(request);
    EXPECT_EQ(unchecked->frameCount(), 0u) << "not counted without the whole-file check";
    EXPECT_THAT(collect(*unchecked), ElementsAre(0.0, DoubleNear(0.04, 1e-9), DoubleNear(0.08, 1e-9),
                                                 DoubleNear(0.16, 1e-9), DoubleNear(0.2, 1e-9)));

    request.checkWholeFile = true;
    request.videoFrames = 3;
    request.videoAtFps = true;
    request.fps = 10;
    const auto limited = openFrameSource(request);
    EXPECT_EQ(limited->frameCount(), 3u);
    EXPECT_EQ(limited->frameRate().num, 10);
    EXPECT_THAT(collect(*limited), ElementsAre(0.0, 0.1, 0.2));
}

TEST(FrameSource, ALoopedVideoRunsOnFromPassToPass) {
    TempFolder folder;
    FootageRequest request;
    request.input = writeClip(folder);
    request.loopVideo = true;
    const auto source = openFrameSource(request);
    EXPECT_EQ(source->frameCount(), kEndless);
    std::vector<double> seconds;
    std::vector<int> reds;
    for (int i = 0; i < 7; ++i) {
        SourceFrame frame;
        ASSERT_TRUE(source->next(frame));
        seconds.push_back(frame.seconds);
        reds.push_back(frame.picture.at(0, 0)[0]);
    }
    // The second pass starts a frame after the first pass's last, at 0.24 s.
    EXPECT_THAT(seconds, ElementsAre(0.0, DoubleNear(0.04, 1e-9), DoubleNear(0.08, 1e-9), DoubleNear(0.16, 1e-9),
                                     DoubleNear(0.2, 1e-9), DoubleNear(0.24, 1e-9), DoubleNear(0.28, 1e-9)));
    EXPECT_THAT(reds, ElementsAre(40, 80, 120, 160, 200, 40, 80));
}

// The worker hands over exactly the texels an input texture would make of
// each picture, padding included, at the picture's time; frames it is told
// to skip never reach the GL thread.
TEST(DecodeAhead, PreparesEachFramesTexelsAndLeavesOutWhatItIsToSkip) {
    FootageRequest request;
    request.width = 40;
    request.height = 24;
    request.frames = 6;
    request.fps = 25;
    const auto source = openFrameSource(request);
    DecodeAhead worker(*source, 2, 3, 5, [](const SourceFrame& frame) { return frame.ticks % 2 == 1; });
    std::vector<std::int64_t> ticks;
    for (ReadyFrame ready; worker.next(ready);) {
        ticks.push_back(ready.ticks);
        const Image picture = media::makeDemoFrame(40, 24, double(ready.ticks) / 25, media::DemoKind::Alpha);
        const host::TexelBlock expected = host::InputTexture::prepareTexels(picture, 3, 5);
        EXPECT_EQ(ready.seconds, double(ready.ticks) / 25);
        EXPECT_EQ(ready.texels.hardwareWidth, 43u);
        EXPECT_EQ(ready.texels.hardwareHeight, 29u);
        EXPECT_EQ(ready.texels.texels, expected.texels) << "frame " << ready.ticks;
    }
    EXPECT_THAT(ticks, ElementsAre(0, 2, 4));
}

// A source that gives one frame, then waits until it is let go (a camera
// that stops delivering, a file on a stalled disk).
class StallingSource : public FrameSource {
public:
    std::uint32_t width() const override { return 4; }
    std::uint32_t height() const override { return 4; }
    std::size_t frameCount() const override { return kEndless; }
    AVRational timeBase() const override { return AVRational{1, 30}; }
    AVRational frameRate() const override { return AVRational{30, 1}; }
    std::string name() const override { return "a stalling source"; }
    bool next(SourceFrame& frame) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (given_++ > 0) released_.wait(lock, [&] { return letGo_; });
        frame.picture = Image(4, 4, true);
        return true;
    }
    void letGo() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            letGo_ = true;
        }
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    int given_ = 0;
    bool letGo_ = false;
};

TEST(DecodeAhead, ClosingFromAnotherThreadReleasesAThreadWaitingForAFrame) {
    StallingSource source;
    {
        DecodeAhead worker(source, 2);
        ReadyFrame ready;
        ASSERT_TRUE(worker.next(ready));
        std::thread closer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            worker.close();
        });
        EXPECT_FALSE(worker.next(ready)) << "the wait ends with the close, not with a frame";
        closer.join();
        source.letGo();  // the worker's own wait inside the source ends, so it can be joined
    }
}

}  // namespace
}  // namespace orin::footage
