/*
 * Builds the sources behind openFrameSource: the performer when no input is named, a video when
 * isVideoInput says so, else a still sequence. The performer and stills number frames from zero
 * and stamp them through FixedRate, frame i at tick i. VideoSource keeps the stream's own times
 * unless fps timing is asked; when looping, it offsets each pass by the end of the one before, so
 * presentation times keep rising.
 */
#include "tools/footage/FrameSource.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "media/FileNames.h"
#include "media/MediaError.h"
#include "media/StillImageReader.h"
#include "media/VideoFileCheck.h"
#include "media/VideoReader.h"
#include "tools/footage/StillSequence.h"

namespace orin::footage {
namespace {

namespace fs = std::filesystem;

// Frame i at i / fps, for sources without timestamps of their own.
class FixedRate {
public:
    // The time base is the inverse of the rational rate, so one tick is one frame: at 29.97 fps
    // the rate is 2997/100 and the time base 100/2997.
    explicit FixedRate(double fps) : fps_(fps), rate_(rateOf(fps)) {}
    void stamp(std::size_t index, SourceFrame& frame) const {
        frame.ticks = std::int64_t(index);
        // Seconds come from the double fps, not the rounded rational: frame 30 at 29.97 fps is at
        // about 1.001 s.
        frame.seconds = double(index) / fps_;
    }
    AVRational timeBase() const { return av_inv_q(rate_); }
    AVRational frameRate() const { return rate_; }

private:
    double fps_;
    AVRational rate_;
};

class PerformerSource : public FrameSource {
public:
    explicit PerformerSource(const FootageRequest& r)
        : width_(r.width), height_(r.height), count_(r.frames), kind_(r.demo), clock_(r.fps),
          followsHost_(r.performerFollowsHost) {}
    std::uint32_t width() const override { return width_; }
    std::uint32_t height() const override { return height_; }
    std::size_t frameCount() const override { return count_; }
    AVRational timeBase() const override { return clock_.timeBase(); }
    AVRational frameRate() const override { return clock_.frameRate(); }
    std::string name() const override { return "the built-in performer"; }
    bool next(SourceFrame& frame) override {
        if (index_ >= count_) return false;
        clock_.stamp(index_++, frame);
        // When following the host, ticks still count frames towards count_, but the drawn time is
        // the last value follow() stored, read atomically because follow runs on another thread.
        if (followsHost_) frame.seconds = wanted_.load();
        frame.picture = media::makeDemoFrame(width_, height_, frame.seconds, kind_);
        return true;
    }
    void follow(double hostSeconds) override { wanted_.store(hostSeconds); }

private:
    std::uint32_t width_, height_;
    std::size_t count_, index_ = 0;
    media::DemoKind kind_;
    FixedRate clock_;
    bool followsHost_;
    std::atomic<double> wanted_{0.0};
};

class StillSource : public FrameSource {
public:
    explicit StillSource(const FootageRequest& r)
        : input_(r.input), stills_(StillSequence::resolve(r.input, r.frames, r.maxPictureBytes)),
          count_(r.frames == kEndless && stills_.count() == 1 ? 1 : r.frames), clock_(r.fps) {}
    std::uint32_t width() const override { return stills_.width(); }
    std::uint32_t height() const override { return stills_.height(); }
    std::size_t frameCount() const override { return count_; }
    AVRational timeBase() const override { return clock_.timeBase(); }
    AVRational frameRate() const override { return clock_.frameRate(); }
    std::string name() const override { return "'" + input_ + "'"; }
    bool next(SourceFrame& frame) override {
        if (index_ >= count_) return false;
        frame.picture = stills_.load(index_);
        clock_.stamp(index_++, frame);
        return true;
    }

private:
    std::string input_;
    StillSequence stills_;
    std::size_t count_, index_ = 0;
    FixedRate clock_;
};

// The frames of a video, in order, up to the frames asked for; in a loop,
// each pass starts where the one before ended (its last frame's time plus
// one frame), so that time runs on. Their times are the stream's own, or
// i / fps.
class VideoSource : public FrameSource {
public:
    explicit VideoSource(const FootageRequest& r)
        : reader_(r.input), checkedFrames_(r.checkWholeFile ? std::size_t(media::checkVideoFile(r.input)) : 0),
          limit_(r.videoFrames), clock_(r.fps), ownTiming_(!r.videoAtFps), loop_(r.loopVideo) {
        const AVRational rate = reader_.frameRate();
        const bool declared = rate.num > 0 && rate.den > 0;
        // One frame's length in seconds and in stream ticks, used only to place a looped pass
        // after the last frame of the one before. A stream with no declared rate falls back to
        // 1/30 s and one tick; ticks are kept at least 1. At 25 fps with time base 1/12800, one
        // frame is 512 ticks.
        frameSeconds_ = declared ? 1.0 / av_q2d(rate) : 1.0 / 30.0;
        frameTicks_ = std::max<std::int64_t>(declared ? av_rescale_q(1, av_inv_q(rate), reader_.timeBase()) : 1, 1);
        reader_.keepGoingOnDamage(r.keepGoingOnDamage);
    }
    std::uint32_t width() const override { return reader_.width(); }
    std::uint32_t height() const override { return reader_.height(); }
    std::size_t frameCount() const override {
        if (loop_) return kEndless;
        // Not looping, the count is the smaller of the frame limit and the checked count; an
        // unchecked video reports 0.
        return checkedFrames_ ? std::min(limit_, checkedFrames_) : 0;
    }
    AVRational timeBase() const override { return ownTiming_ ? reader_.timeBase() : clock_.timeBase(); }
    AVRational frameRate() const override {
        if (!ownTiming_) return clock_.frameRate();
        // A stream that declares no rate is shown at the default rate.
        return reader_.frameRate().num > 0 ? reader_.frameRate() : clock_.frameRate();
    }
    std::string name() const override { return "'" + reader_.path() + "'"; }
    std::vector<std::string> damage() const override {
        std::vector<std::string> lines;
        for (const media::VideoDamage& d : reader_.damage())
            lines.push_back("frame " + std::to_string(d.frame) + ": " + d.what);
        return lines;
    }
    bool next(SourceFrame& frame) override {
        if (index_ >= limit_) return false;
        media::VideoFrame decoded;
        // At the end of a pass, a looping source moves its pass offset past the last frame given
        // and restarts the reader; a pass that gave no frame throws rather than restarting
        // forever. With the last frame at 9.96 s at 25 fps, the next pass starts at 10.0 s.
        while (!reader_.read(decoded)) {
            if (!loop_) return false;
            if (passFrames_ == 0) throw media::MediaError(name() + " gave no frame to show");
            passSeconds_ += lastSeconds_ + frameSeconds_;
            passTicks_ += lastTicks_ + frameTicks_;
            passFrames_ = 0;
            reader_.restart();
        }
        ++passFrames_;
        lastSeconds_ = decoded.seconds;
        lastTicks_ = decoded.ticks;
        frame.picture = std::move(decoded.picture);
        // Own timing adds the pass offset to the stream's times; fps timing ignores them and
        // stamps by index_, which counts across passes.
        if (ownTiming_) {
            frame.ticks = passTicks_ + decoded.ticks;
            frame.seconds = passSeconds_ + decoded.seconds;
        } else {
            clock_.stamp(index_, frame);
        }
        ++index_;
        return true;
    }

private:
    media::VideoReader reader_;
    std::size_t checkedFrames_;
    std::size_t limit_, index_ = 0;
    FixedRate clock_;
    bool ownTiming_, loop_;
    double frameSeconds_ = 1.0 / 30.0;
    std::int64_t frameTicks_ = 1;
    // Where the current pass of a loop starts, and the last frame given.
    double passSeconds_ = 0.0, lastSeconds_ = 0.0;
    std::int64_t passTicks_ = 0, lastTicks_ = 0;
    std::size_t passFrames_ = 0;
};

}  // namespace

AVRational rateOf(double framesPerSecond) { return av_d2q(framesPerSecond, 1000000); }

bool isVideoInput(const std::string& input) {
    std::error_code error;
    // Only a regular file can be a video, and one that media::stillKindOf recognises as a still is
    // not.
    if (!fs::is_regular_file(input, error) || media::stillKindOf(input) != media::StillKind::None) return false;
    // A picture file named for what it is but damaged in its first bytes
    // is reported by the picture reader, not as an unreadable video.
    return !media::hasStillExtension(input);
}

std::unique_ptr<FrameSource> openFrameSource(const FootageRequest& request) {
    // An empty input always means the performer; otherwise the file test decides, and everything
    // else (folders, globs, pictures) goes to StillSequence.
    if (request.input.empty()) return std::make_unique<PerformerSource>(request);
    if (isVideoInput(request.input)) return std::make_unique<VideoSource>(request);
    return std::make_unique<StillSource>(request);
}

}  // namespace orin::footage
