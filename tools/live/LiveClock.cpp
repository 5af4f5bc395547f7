#include "tools/live/LiveClock.h"

namespace orin::live {

double LiveClock::advance(double now) {
    if (!started_) {
        started_ = true;
        last_ = now;
        return time_ = 0.0;
    }
    if (fixedStep_) {
        // Counted rather than summed, so frame n is exactly at n / 30, the
        // time a still sequence or the performer gives frame n.
        if (!paused_) time_ = double(++steps_) / kFixedStepsPerSecond;
    } else {
        // A clock that went backwards (it should not) never runs time back.
        if (!paused_ && now > last_) time_ += now - last_;
        last_ = now;
    }
    return time_;
}

void LiveClock::togglePause(double now) {
    // Time up to the toggle counts only when running; either way, what
    // follows is measured from now.
    if (started_ && !fixedStep_ && !paused_ && now > last_) time_ += now - last_;
    last_ = now;
    paused_ = !paused_;
}

}  // namespace orin::live
