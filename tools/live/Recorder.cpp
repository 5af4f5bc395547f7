#include "tools/live/Recorder.h"

#include <cmath>

namespace orin::live {
namespace {

// Pictures waiting for the encoder: a slow encoder holds the GL thread
// back beyond this rather than filling memory.
constexpr std::size_t kEncoderDepth = 8;

}  // namespace

Recorder::Recorder() = default;

Recorder::~Recorder() { drop(); }

void Recorder::start(const std::string& path, std::uint32_t width, std::uint32_t height, RecordingTiming timing) {
    drop();
    render::SinkSettings settings;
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
    sink_ = render::openFrameSink(settings);
    render::FrameSink* sink = sink_.get();
    encoder_ = std::make_unique<media::WriteBehind<Frame>>(
        [sink](Frame& frame) { sink->write(frame.index, frame.picture, frame.ticks); }, kEncoderDepth);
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
    encoder_->push(Frame{std::move(picture), ticks, std::size_t(frames_++)});
}

std::uint64_t Recorder::stop() {
    if (!active()) return 0;
    try {
        encoder_->finish();
        if (frames_ == 0) throw std::runtime_error("no frame was recorded");
        sink_->finish();
    } catch (...) {
        drop();
        throw;
    }
    encoder_.reset();
    sink_.reset();
    return frames_;
}

void Recorder::drop() noexcept {
    encoder_.reset();  // joins the worker before the sink it writes to goes
    sink_.reset();
}

}  // namespace orin::live
