// Frame sinks: a folder of PNG files and a video file, each file appearing
// under its name only when whole; written behind the renderer, a failure
// there reaches the renderer, and a run stopped early keeps what its output
// keeps (a folder its frames, a video nothing).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "media/MediaError.h"
#include "media/PngIO.h"
#include "support/FootageFiles.h"
#include "support/TempFolder.h"
#include "tools/common/ToolError.h"
#include "tools/footage/BackgroundSink.h"
#include "tools/footage/FrameSink.h"
#include "tools/footage/PendingFile.h"

namespace orin::footage {
namespace {

namespace fs = std::filesystem;
using media::Image;
using orin::testing::markedPicture;
using orin::testing::readBytes;
using orin::testing::TempFolder;
using orin::testing::writeBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

SinkSettings settingsFor(const std::string& out, std::size_t frames = 3) {
    SinkSettings settings;
    settings.out = out;
    settings.width = 16;
    settings.height = 8;
    settings.frameCount = frames;
    return settings;
}

TEST(FrameSink, VideoNamesAreTheFormatsWritten) {
    const struct {
        const char* out;
        bool video;
    } cases[] = {{"look.mp4", true},        {"a/take.MOV", true}, {"x.mkv", true},    {"frames", false},
                 {"out/v1.2", false},       {"out.mkv/frames", false},               {"clip.webm", false},
                 {"archive.mkv.d/", false}, {".mkv", true}};
    for (const auto& c : cases) EXPECT_EQ(isVideoOutput(c.out), c.video) << c.out;
}

TEST(FrameSink, AFolderIsMadeAndHoldsWholeFramesOnly) {
    TempFolder folder;
    const std::string out = folder / "deep/er/out";
    const auto sink = openFrameSink(settingsFor(out));
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_TRUE(sink->keepsFramesOnFailure());
    EXPECT_EQ(sink->description(), out);

    sink->write(2, markedPicture(3, 3, 77), 0);
    EXPECT_EQ(media::readPng(out + "/frame_0002.png").pixels[0], 77);
    EXPECT_THAT(namesIn(out), ElementsAre("frame_0002.png")) << "no probe or partial file is left behind";

    EXPECT_EQ(framePath(out, 2, 3), out + "/frame_0002.png");
    EXPECT_EQ(framePath(folder / "long", 7, 123456), (folder / "long") + "/frame_000007.png");
}

TEST(FrameSink, RefusesPlacesItCannotWriteTo) {
    TempFolder folder;
    std::ofstream(folder / "file") << "x";
    const auto errorOf = [](const std::string& out) -> std::string {
        try {
            openFrameSink(settingsFor(out));
        } catch (const tools::ToolError& error) {
            return error.what();
        }
        return "(no error)";
    };
    EXPECT_THAT(errorOf(folder / "file"), HasSubstr("exists and is not a folder"));
    EXPECT_THAT(errorOf(folder / "file/sub"), HasSubstr("cannot create output folder"));
}

TEST(PendingFile, TheFinalNameAppearsOnlyOnCommit) {
    TempFolder folder;
    const std::string final = folder / "sub/out.mkv";
    std::string temporary;
    {
        PendingFile file(final);
        temporary = file.temporaryPath();
        EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(final).parent_path());
        writeBytes(temporary, {1, 2, 3});
        EXPECT_FALSE(fs::exists(final));
    }
    EXPECT_FALSE(fs::exists(temporary)) << "an owner gone without commit removes its file";
    EXPECT_FALSE(fs::exists(final));

    writeBytes(final, {9});
    PendingFile file(final);
    writeBytes(file.temporaryPath(), {1, 2, 3});
    EXPECT_EQ(readBytes(final), std::vector<std::uint8_t>{9}) << "an earlier file stays until the new one is complete";
    file.commit();
    EXPECT_EQ(readBytes(final), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(file.temporaryPath()));
}

// A run stopped by a failure elsewhere: the frames queued for a folder are
// written, each whole, as they would have been; a video is not left at all.
TEST(BackgroundSink, AStoppedRunKeepsWhatItsOutputKeeps) {
    TempFolder folder;
    {
        BackgroundSink frames(openFrameSink(settingsFor(folder / "frames")), 8);
        for (std::size_t i = 0; i < 3; ++i) frames.write(OutputFrame{i, markedPicture(16, 8, std::uint8_t(10 + i)), 0});
        frames.abandon();
        EXPECT_EQ(frames.written(), 3u);
    }
    EXPECT_THAT(namesIn(folder / "frames"), ElementsAre("frame_0000.png", "frame_0001.png", "frame_0002.png"));
    EXPECT_EQ(media::readPng(folder / "frames/frame_0002.png").pixels[0], 12);
    {
        BackgroundSink video(openFrameSink(settingsFor(folder / "look.mkv")), 8);
        EXPECT_FALSE(video.sink().keepsFramesOnFailure());
        for (std::size_t i = 0; i < 3; ++i) video.write(OutputFrame{i, markedPicture(16, 8, 40), std::int64_t(i)});
        video.abandon();
    }
    EXPECT_THAT(namesIn(folder.path()), ElementsAre("frames")) << "no video, final or temporary";
}

// What a test sink does when written to: it can hold the writer until let
// go, and fail on one frame.
struct SinkControl {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    std::size_t failAt = SIZE_MAX;
    std::vector<std::size_t> written;
    bool entered = false;  // a write has started
    std::function<void()> whileFinishing;  // runs inside finish()
    bool committed = false;
};

class ControlledSink : public FrameSink {
public:
    explicit ControlledSink(std::shared_ptr<SinkControl> control) : control_(std::move(control)) {}
    void write(std::size_t index, const Image&, std::int64_t) override {
        std::unique_lock<std::mutex> lock(control_->mutex);
        control_->entered = true;
        control_->changed.notify_all();
        control_->changed.wait(lock, [&] { return !control_->holding; });
        if (index == control_->failAt) throw media::MediaError("disk full at frame " + std::to_string(index));
        control_->written.push_back(index);
    }
    void finish() override {
        if (control_->whileFinishing) control_->whileFinishing();
    }
    void commit() override { control_->committed = true; }
    std::string description() const override { return "test"; }
    bool keepsFramesOnFailure() const override { return true; }

private:
    std::shared_ptr<SinkControl> control_;
};

TEST(BackgroundSink, TheWritersFailureReachesTheRenderer) {
    auto control = std::make_shared<SinkControl>();
    control->failAt = 2;
    BackgroundSink output(std::make_unique<ControlledSink>(control), 2);
    std::string message;
    try {
        for (std::size_t i = 0; i < 100; ++i) output.write(OutputFrame{i, Image(), 0});
        output.finish();
    } catch (const media::MediaError& error) {
        message = error.what();
    }
    EXPECT_EQ(message, "disk full at frame 2");
    EXPECT_EQ(output.written(), 2u);
    EXPECT_THAT(control->written, ElementsAre(0u, 1u));
}

// close() from another thread (a signal's handler thread, a window closing)
// releases a renderer waiting for room behind a stuck writer.
TEST(BackgroundSink, ClosingFromAnotherThreadReleasesAWaitingWrite) {
    auto control = std::make_shared<SinkControl>();
    control->holding = true;
    BackgroundSink output(std::make_unique<ControlledSink>(control), 1);
    std::thread renderer([&] {
        // Frame 0 is held in the writer, frame 1 fills the queue, frame 2
        // waits for room until the close.
        for (std::size_t i = 0; i < 3; ++i) output.write(OutputFrame{i, Image(), 0});
    });
    {
        std::unique_lock<std::mutex> lock(control->mutex);
        control->changed.wait(lock, [&] { return control->entered; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    output.close();
    renderer.join();  // returns: the waiting write was released
    {
        const std::lock_guard<std::mutex> lock(control->mutex);
        control->holding = false;
    }
    control->changed.notify_all();
    EXPECT_THROW(output.finish(), tools::ToolError) << "an output closed early is never completed";
    EXPECT_LE(output.written(), 1u) << "what waited was dropped";
}

// A stop that comes while the output is being completed (an MP4's index
// moved to its front takes a while) leaves the output without its final
// name, and the run fails instead of ending as if complete.
TEST(BackgroundSink, AStopWhileTheOutputIsCompletedLeavesItUnnamed) {
    auto control = std::make_shared<SinkControl>();
    BackgroundSink output(std::make_unique<ControlledSink>(control), 2);
    control->whileFinishing = [&] { output.close(); };
    output.write(OutputFrame{0, Image(), 0});
    EXPECT_THROW(output.finish(), tools::ToolError);
    EXPECT_FALSE(control->committed);

    auto undisturbed = std::make_shared<SinkControl>();
    BackgroundSink complete(std::make_unique<ControlledSink>(undisturbed), 2);
    complete.write(OutputFrame{0, Image(), 0});
    complete.finish();
    EXPECT_TRUE(undisturbed->committed);
}

}  // namespace
}  // namespace orin::footage
