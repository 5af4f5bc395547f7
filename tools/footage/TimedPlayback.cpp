#include "tools/footage/TimedPlayback.h"

#include <utility>

#include "media/MediaError.h"

namespace orin::footage {
namespace {

// How early a frame may be taken as due: containers round times (Matroska
// to the millisecond), and times summed over loop passes differ from the
// host's n / 30 in the last bits. Far below a frame's duration.
constexpr double kDueSlack = 1e-3;

double secondsPerFrame(const FrameSource& source) {
    const AVRational rate = source.frameRate();
    return rate.num > 0 && rate.den > 0 ? 1.0 / av_q2d(rate) : 1.0 / 30.0;
}

}  // namespace

TimedPlayback::TimedPlayback(std::unique_ptr<FrameSource> source, Pacing pacing, std::size_t depth)
    : source_(std::move(source)), pacing_(pacing), frameSeconds_(secondsPerFrame(*source_)),
      worker_(*source_, depth, 0, 0,
              pacing == Pacing::FollowClock ? DecodeAhead::Skip([this](const SourceFrame& f) { return passed(f); })
                                            : DecodeAhead::Skip()) {}

// Worker thread: following the clock, a frame whose successor is surely due
// already would never show. It is left out rather than prepared and queued.
bool TimedPlayback::passed(const SourceFrame& frame) const {
    return frame.seconds + frameSeconds_ + kDueSlack <= wanted_.load();
}

const host::TexelBlock* TimedPlayback::texelsAt(double seconds) {
    wanted_.store(seconds);
    source_->follow(seconds);
    bool changed = false;
    for (;;) {
        if (!pending_ && !take(!shown_ || pacing_ == Pacing::EveryFrame)) break;
        // The newest frame due now shows; a later one waits its turn.
        if (shown_ && pacing_ != Pacing::Newest && pending_->seconds > seconds + kDueSlack) break;
        current_ = std::move(pending_->texels);
        pending_.reset();
        shown_ = changed = true;
    }
    return changed ? &current_ : nullptr;
}

bool TimedPlayback::take(bool wait) {
    if (ended_) return false;
    ReadyFrame next;
    if (wait) {
        if (worker_.next(next)) {
            pending_ = std::move(next);
            return true;
        }
    } else {
        const DecodeAhead::Poll poll = worker_.tryNext(next);
        if (poll == DecodeAhead::Poll::Ready) {
            pending_ = std::move(next);
            return true;
        }
        if (poll == DecodeAhead::Poll::Empty) return false;
    }
    // The end: the last picture stays, unless the source was to have none
    // (or it was closed on purpose).
    if (!closed_ && (source_->frameCount() == kEndless || !shown_))
        throw media::MediaError(source_->name() + " stopped giving pictures");
    ended_ = true;
    return false;
}

}  // namespace orin::footage
