#include "tools/live/Recorder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tools/common/ToolError.h"

namespace orin::live {
namespace {

// Pictures waiting for the encoder: a slow encoder holds the GL thread
// back beyond this rather than filling memory.
constexpr std::size_t kEncoderDepth = 8;

}  // namespace

Recorder::Recorder()
    : Recorder([](std::unique_ptr<footage::FrameSink> sink, std::size_t depth) {
          return std::make_unique<footage::BackgroundSink>(std::move(sink), depth);
      }) {}

Recorder::Recorder(OutputFactory makeOutput) : makeOutput_(std::move(makeOutput)) {}

Recorder::~Recorder() { drop(); }

void Recorder::start(const std::string& path, std::uint32_t width, std::uint32_t height, RecordingTiming timing) {
    drop();
    footage::SinkSettings settings;
    settings.out = path;
    settings.width = width;
    settings.height = height;
    if (timing == RecordingTiming::FixedStep) {
        settings.timeBase = AVRational{1, 30};
        settings.frameRate = AVRational{30, 1};
    } else {
        // Frames come at the pace the effect renders, which varies: stamped
        // in milliseconds, and no rate is written that the frames don't keep.
        settings.timeBase = AVRational{1, 1000};
        settings.frameRate = AVRational{0, 1};
    }
    ticksPerSecond_ = double(settings.timeBase.den) / double(settings.timeBase.num);
    // The sink and its encoder thread are made together or not at all: a
    // thread that cannot start leaves no recording, and the sink, gone
    // with the exception, has removed its temporary file.
    setOutput(makeOutput_(footage::openFrameSink(settings), kEncoderDepth));
    path_ = path;
    lastTicks_ = -1;
    frames_ = 0;
}

void Recorder::add(media::Image picture, double seconds) {
    if (!active()) return;
    if (frames_ == 0) {
        start_ = seconds;
    } else if (seconds <= lastSeconds_) {
        return;
    }
    lastSeconds_ = seconds;
    // Ticks must increase; two frames within one tick are a tick apart.
    const std::int64_t ticks =
        std::max(lastTicks_ + 1, std::int64_t(std::llround((seconds - start_) * ticksPerSecond_)));
    lastTicks_ = ticks;
    output_->write(footage::OutputFrame{std::size_t(frames_++), std::move(picture), ticks});
}

std::uint64_t Recorder::stop() {
    if (!active()) return 0;
    try {
        if (frames_ == 0) throw tools::ToolError("no frame was recorded");
        output_->finish();
    } catch (...) {
        drop();
        throw;
    }
    setOutput(nullptr);
    return frames_;
}

void Recorder::drop() noexcept { setOutput(nullptr); }

void Recorder::interrupt() {
    const std::lock_guard<std::mutex> lock(outputMutex_);
    if (output_) output_->close();
}

void Recorder::setOutput(std::unique_ptr<footage::BackgroundSink> output) noexcept {
    {
        const std::lock_guard<std::mutex> lock(outputMutex_);
        output_.swap(output);
    }
}

}  // namespace orin::live
