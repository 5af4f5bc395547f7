// R in orin-live: the shown output recorded to a video file through the
// footage layer's sink (a hidden temporary file renamed when complete),
// encoded on a worker thread behind the GL thread, each picture stamped
// with its host time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "media/Image.h"
#include "tools/footage/BackgroundSink.h"

namespace orin::live {

// How a recording's pictures are timed, so that the file says what it holds.
enum class RecordingTiming {
    // Host time advances exactly 1/30 s a frame (--fixed-step): a constant
    // 30 frames per second.
    FixedStep,
    // Host time follows the clock: each picture at the time it was shown,
    // in milliseconds, with no nominal rate claimed (a player or prober
    // measures the real one).
    AsShown,
};

class Recorder {
public:
    // Puts a recording's sink behind its encoder thread; starting that
    // thread may fail (std::system_error), which leaves the recorder
    // without a recording and the sink's file removed.
    using OutputFactory =
        std::function<std::unique_ptr<footage::BackgroundSink>(std::unique_ptr<footage::FrameSink>, std::size_t)>;

    Recorder();
    // With another way to build the encoder thread (tests).
    explicit Recorder(OutputFactory makeOutput);
    ~Recorder();  // a recording not stopped is dropped, its file removed

    bool active() const { return output_ != nullptr; }
    const std::string& path() const { return path_; }

    // Starts a recording of width x height pictures into `path` (.mkv:
    // FFV1 with alpha). Throws tools::ToolError or media::MediaError.
    void start(const std::string& path, std::uint32_t width, std::uint32_t height, RecordingTiming timing);
    // Queues the picture shown at host time `seconds`; a picture whose time
    // is not after the previous one's (paused) is left out. Rethrows the
    // encoder's error.
    void add(media::Image picture, double seconds);
    // Waits for the queued pictures and completes the file; returns the
    // number of frames. Throws the encoder's or the file's error, the
    // recording dropped.
    std::uint64_t stop();
    // Drops the recording now (its temporary file is removed).
    void drop() noexcept;
    // From any thread (a stop signal's): closes the encoder's queue, so an
    // add() waiting for room returns and stop() fails; the owner then
    // drops the recording.
    void interrupt();

private:
    // Replaces the recording's output; the one replaced is destroyed
    // outside the lock (destroying it joins its thread).
    void setOutput(std::unique_ptr<footage::BackgroundSink> output) noexcept;

    OutputFactory makeOutput_;
    std::string path_;
    // Read by interrupt() on another thread under the mutex; set only
    // under it, by the owner.
    std::mutex outputMutex_;
    std::unique_ptr<footage::BackgroundSink> output_;
    double ticksPerSecond_ = 1000.0;
    double start_ = 0.0;
    double lastSeconds_ = 0.0;
    std::int64_t lastTicks_ = -1;
    std::uint64_t frames_ = 0;
};

}  // namespace orin::live
