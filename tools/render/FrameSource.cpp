/*
 * Implements the three frame sources and the choice among them. The demo and still sources yield
 * exactly the requested number of frames, stamped by FixedRate with tick i at time i / fps. The
 * video source decodes until the stream ends or the frame limit is reached. It keeps the stream's
 * own timestamps unless fps was given. Callers first query size, count and timing, then call next
 * until it returns false.
 */
#include "tools/render/FrameSource.h"

#include <algorithm>
#include <filesystem>

#include "host/HostError.h"
#include "media/DemoPerformer.h"
#include "media/StillImageReader.h"
#include "media/VideoReader.h"
#include "tools/render/InputFrames.h"

namespace orin::render {
namespace {

namespace fs = std::filesystem;
using media::StillKind;
using media::stillKindOf;
using media::VideoFrame;
using media::VideoReader;

// Frame i at i / fps, for sources without timestamps of their own.
class FixedRate {
public:
    // rate_ is fps as a rational, and the time base is its inverse, so one tick is one frame. At
    // 30 fps the rate is 30/1, the time base 1/30, and frame 45 gets ticks 45 and seconds 1.5.
    explicit FixedRate(double fps) : fps_(fps), rate_(rateOf(fps)) {}
    void stamp(std::size_t index, SourceFrame& frame) const {
        frame.ticks = std::int64_t(index);
        frame.seconds = double(index) / fps_;
    }
    AVRational timeBase() const { return av_inv_q(rate_); }
    AVRational frameRate() const { return rate_; }

private:
    double fps_;
    AVRational rate_;
};

class DemoSource : public FrameSource {
public:
    DemoSource(const RenderOptions& o, std::uint32_t width, std::uint32_t height)
        : width_(width), height_(height), count_(o.frames), kind_(o.demo), clock_(o.fps) {}
    std::uint32_t width() const override { return width_; }
    std::uint32_t height() const override { return height_; }
    std::size_t frameCount() const override { return count_; }
    AVRational timeBase() const override { return clock_.timeBase(); }
    AVRational frameRate() const override { return clock_.frameRate(); }
    bool next(SourceFrame& frame) override {
        if (index_ >= count_) return false;
        // Stamped before drawing, because the demo frame is drawn at the stamped time in seconds.
        clock_.stamp(index_++, frame);
        frame.picture = media::makeDemoFrame(width_, height_, frame.seconds, kind_);
        return true;
    }

private:
    std::uint32_t width_, height_;
    std::size_t count_, index_ = 0;
    media::DemoKind kind_;
    FixedRate clock_;
};

class StillSource : public FrameSource {
public:
    // The count comes from the options, not from how many files were found, so the loaded frames
    // follow InputFrames' indexing for every index below the count.
    StillSource(const RenderOptions& o)
        : frames_(InputFrames::resolve(o.input, o.frames)), count_(o.frames), clock_(o.fps) {}
    std::uint32_t width() const override { return frames_.width(); }
    std::uint32_t height() const override { return frames_.height(); }
    std::size_t frameCount() const override { return count_; }
    AVRational timeBase() const override { return clock_.timeBase(); }
    AVRational frameRate() const override { return clock_.frameRate(); }
    bool next(SourceFrame& frame) override {
        if (index_ >= count_) return false;
        // The picture is loaded before the index is advanced, so a load that throws leaves index_
        // unchanged.
        frame.picture = frames_.load(index_);
        clock_.stamp(index_++, frame);
        return true;
    }

private:
    InputFrames frames_;
    std::size_t count_, index_ = 0;
    FixedRate clock_;
};

// The frames of a video, in order, up to --frames. Their times are the
// stream's own, or i / fps when --fps is given.
class VideoSource : public FrameSource {
public:
    VideoSource(const RenderOptions& o)
        : reader_(o.input), limit_(o.framesGiven ? o.frames : SIZE_MAX), clock_(o.fps), ownTiming_(!o.fpsGiven) {}
    std::uint32_t width() const override { return reader_.width(); }
    std::uint32_t height() const override { return reader_.height(); }
    // Example: a file that counts 500 frames, run with 100 requested, reports 100; with no count
    // requested it reports 500.
    std::size_t frameCount() const override { return std::min(limit_, std::size_t(reader_.frameCount())); }
    AVRational timeBase() const override { return ownTiming_ ? reader_.timeBase() : clock_.timeBase(); }
    AVRational frameRate() const override {
        if (!ownTiming_) return clock_.frameRate();
        // A stream that declares no rate is shown at the default --fps.
        return reader_.frameRate().num > 0 ? reader_.frameRate() : clock_.frameRate();
    }
    bool next(SourceFrame& frame) override {
        if (index_ >= limit_) return false;
        VideoFrame decoded;
        // The end of the stream ends the source even when the limit has not been reached.
        if (!reader_.read(decoded)) return false;
        frame.picture = std::move(decoded.picture);
        if (ownTiming_) {
            frame.ticks = decoded.ticks;
            frame.seconds = decoded.seconds;
        } else {
            // When fps is given, the decoded position index_ replaces the stream's timestamps, so
            // ticks count frames in the 1/fps time base.
            clock_.stamp(index_, frame);
        }
        ++index_;
        return true;
    }

private:
    VideoReader reader_;
    std::size_t limit_, index_ = 0;
    FixedRate clock_;
    bool ownTiming_;
};

}  // namespace

// av_d2q approximates the double with numerator and denominator bounded by 1000000.
AVRational rateOf(double framesPerSecond) { return av_d2q(framesPerSecond, 1000000); }

bool isVideoInput(const std::string& input) {
    std::error_code error;
    // A folder, a glob or a missing path is not a regular file, and the error_code overload turns
    // filesystem errors into false. A file whose first bytes mark it as a still picture is not a
    // video either.
    if (!fs::is_regular_file(input, error) || stillKindOf(input) != StillKind::None) return false;
    // A picture file named for what it is but damaged in its first bytes
    // is reported by the picture reader, not as an unreadable video.
    std::string extension = fs::path(input).extension().string();
    // Lowercased so that names like "A.PNG" or "B.JPEG" are still treated as pictures.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension != ".png" && extension != ".jpg" && extension != ".jpeg";
}

std::unique_ptr<FrameSource> openFrameSource(const RenderOptions& options, std::uint32_t width,
                                             std::uint32_t height) {
    // An empty input selects the built-in performer. width and height matter only in that case;
    // the other sources take their size from the input.
    if (options.input.empty()) return std::make_unique<DemoSource>(options, width, height);
    if (isVideoInput(options.input)) return std::make_unique<VideoSource>(options);
    return std::make_unique<StillSource>(options);
}

}  // namespace orin::render
