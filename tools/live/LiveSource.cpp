#include "tools/live/LiveSource.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "media/CameraInput.h"
#include "media/DemoPerformer.h"
#include "media/MediaError.h"
#include "media/ReadAhead.h"
#include "media/VideoReader.h"
#include "tools/live/LiveClock.h"
#include "tools/render/FrameSource.h"
#include "tools/render/InputFrames.h"

namespace orin::live {
namespace {

using media::Image;
using media::MediaError;
using media::ReadAhead;
using media::VideoFrame;
using media::VideoReader;

// Decoded pictures waiting for the GL thread.
constexpr std::size_t kVideoDepth = 4;
// A camera's newest picture matters, not a backlog.
constexpr std::size_t kCameraDepth = 2;
// How early a frame may be taken as due: containers round times (Matroska
// to the millisecond), and times summed over loop passes differ from the
// host's n / 30 in the last bits. Far below a frame's duration.
constexpr double kDueSlack = 1e-3;

// Still pictures at kStillsPerSecond, looped; a single picture is read once.
class StillSource : public LiveSource {
public:
    explicit StillSource(const std::string& input) : frames_(render::InputFrames::resolve(input)) {}
    std::uint32_t width() const override { return frames_.width(); }
    std::uint32_t height() const override { return frames_.height(); }
    const Image* pictureAt(double seconds) override {
        const std::size_t index = std::size_t(std::floor(seconds * kStillsPerSecond)) % frames_.count();
        if (index == shown_) return nullptr;
        picture_ = frames_.load(index);
        shown_ = index;
        return &picture_;
    }

private:
    render::InputFrames frames_;
    Image picture_;
    std::size_t shown_ = SIZE_MAX;
};

struct TimedPicture {
    Image picture;
    double seconds = 0.0;  // host time from which it shows
};

// The pictures of a decoding worker, handed to the GL thread by their time.
class DecodedSource : public LiveSource {
public:
    std::uint32_t width() const override { return width_; }
    std::uint32_t height() const override { return height_; }

    const Image* pictureAt(double seconds) override {
        wanted_.store(seconds);
        bool changed = false;
        for (;;) {
            if (!pending_ && !take(!shown_ || exact_)) break;
            // The newest picture due now shows; a later one waits its turn.
            if (shown_ && pending_->seconds > seconds + kDueSlack) break;
            current_ = std::move(pending_->picture);
            pending_.reset();
            shown_ = changed = true;
        }
        return changed ? &current_ : nullptr;
    }

protected:
    DecodedSource(std::uint32_t width, std::uint32_t height, bool exact)
        : width_(width), height_(height), exact_(exact) {}
    // Starts the worker; the derived class's members must be ready.
    void start(std::function<bool(TimedPicture&)> produce, std::size_t depth) {
        worker_ = std::make_unique<ReadAhead<TimedPicture>>(std::move(produce), depth);
    }
    void stop() { worker_.reset(); }
    // The host time the GL thread is drawing, for the worker to skip what
    // it has passed.
    double wanted() const { return wanted_.load(); }
    bool exact() const { return exact_; }
    virtual std::string endMessage() const = 0;

private:
    // The next decoded picture into pending_; waits for it when `wait`.
    bool take(bool wait) {
        TimedPicture next;
        if (wait) {
            if (!worker_->next(next)) throw MediaError(endMessage());
        } else {
            const auto poll = worker_->tryNext(next);
            if (poll == ReadAhead<TimedPicture>::Poll::Empty) return false;
            if (poll == ReadAhead<TimedPicture>::Poll::End) throw MediaError(endMessage());
        }
        pending_ = std::move(next);
        return true;
    }

    std::uint32_t width_, height_;
    bool exact_;
    std::atomic<double> wanted_{0.0};
    Image current_;
    bool shown_ = false;
    std::optional<TimedPicture> pending_;
    std::unique_ptr<ReadAhead<TimedPicture>> worker_;
};

// A video file played in a loop: each pass starts where the previous one
// ended (its last frame's time plus one frame), so host time runs on.
class LoopedVideo : public DecodedSource {
public:
    LoopedVideo(const std::string& path, bool exact) : LoopedVideo(std::make_unique<VideoReader>(path), exact) {}
    ~LoopedVideo() override { stop(); }

private:
    LoopedVideo(std::unique_ptr<VideoReader> reader, bool exact)
        : DecodedSource(reader->width(), reader->height(), exact), reader_(std::move(reader)) {
        const AVRational rate = reader_->frameRate();
        frameSeconds_ = rate.num > 0 && rate.den > 0 ? 1.0 / av_q2d(rate) : 1.0 / 30.0;
        start([this](TimedPicture& out) { return produce(out); }, kVideoDepth);
    }

    // Worker thread.
    bool produce(TimedPicture& out) {
        VideoFrame frame;
        for (;;) {
            if (!reader_->read(frame)) {
                if (passFrames_ == 0) throw MediaError("'" + reader_->path() + "' gave no frame to show");
                passStart_ += lastSeconds_ + frameSeconds_;
                passFrames_ = 0;
                reader_->restart();
                continue;
            }
            ++passFrames_;
            lastSeconds_ = frame.seconds;
            const double seconds = passStart_ + frame.seconds;
            // Following the clock, a frame whose successor is surely due
            // already would never show: skip it rather than queue it.
            if (!exact() && seconds + frameSeconds_ + kDueSlack <= wanted()) continue;
            out.picture = std::move(frame.picture);
            out.seconds = seconds;
            return true;
        }
    }
    std::string endMessage() const override { return "'" + reader_->path() + "' stopped giving frames"; }

    std::unique_ptr<VideoReader> reader_;
    double frameSeconds_ = 1.0 / 30.0;
    double passStart_ = 0.0, lastSeconds_ = 0.0;
    std::size_t passFrames_ = 0;
};

// A camera: the newest picture it has delivered.
class CameraSource : public DecodedSource {
public:
    explicit CameraSource(const std::string& device) : CameraSource(media::openCamera(device)) {}
    ~CameraSource() override { stop(); }

private:
    explicit CameraSource(std::unique_ptr<VideoReader> reader)
        : DecodedSource(reader->width(), reader->height(), false), reader_(std::move(reader)) {
        start([this](TimedPicture& out) { return produce(out); }, kCameraDepth);
    }
    // Worker thread. Every picture is due at once: the GL thread takes the
    // newest of those waiting.
    bool produce(TimedPicture& out) {
        VideoFrame frame;
        if (!reader_->read(frame)) return false;
        out.picture = std::move(frame.picture);
        out.seconds = 0.0;
        return true;
    }
    std::string endMessage() const override { return "camera '" + reader_->path() + "' stopped giving pictures"; }

    std::unique_ptr<VideoReader> reader_;
};

// The built-in performer, drawn on a worker so that its drawing (tens of
// milliseconds at 960x540) overlaps the GL thread's frame. At a fixed step
// the worker draws the frames of the coming steps, so every frame shows
// the performer at its own host time. Following the clock, the next frame's
// time is not known: the worker draws the performer at the latest host time
// asked for, one picture at a time, and each frame shows the newest one (a
// frame behind, which nobody can see in a synthetic figure).
class DemoSource : public DecodedSource {
public:
    DemoSource(std::uint32_t width, std::uint32_t height, media::DemoKind kind, bool exact)
        : DecodedSource(width, height, exact), kind_(kind) {
        start([this](TimedPicture& out) { return produce(out); }, exact ? 2 : 1);
    }
    ~DemoSource() override { stop(); }

private:
    // Worker thread.
    bool produce(TimedPicture& out) {
        out.seconds = exact() ? double(step_++) * LiveClock::kFixedStep : wanted();
        // Premultiplied here, off the GL thread, rather than on upload.
        out.picture = media::toPremultiplied(media::makeDemoFrame(width(), height(), out.seconds, kind_));
        return true;
    }
    std::string endMessage() const override { return "the built-in performer stopped"; }

    media::DemoKind kind_;
    std::uint64_t step_ = 0;
};

}  // namespace

std::unique_ptr<LiveSource> openLiveSource(const LiveOptions& options, std::uint32_t width, std::uint32_t height,
                                           bool exact) {
    if (!options.camera.empty()) return std::make_unique<CameraSource>(options.camera);
    if (options.input.empty()) return std::make_unique<DemoSource>(width, height, options.demo, exact);
    if (render::isVideoInput(options.input)) return std::make_unique<LoopedVideo>(options.input, exact);
    return std::make_unique<StillSource>(options.input);
}

}  // namespace orin::live
