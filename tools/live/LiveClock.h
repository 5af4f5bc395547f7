// The host time orin-live sends with each frame. Following the clock, it
// is the monotonic time since the first frame less the time spent paused;
// with a fixed step it is frame count / 30. Paused, it holds (the picture
// holds with it), and it goes on from there when resumed. The caller passes
// the monotonic time in, so the arithmetic is tested without waiting.
#pragma once

#include <cstdint>

namespace orin::live {

class LiveClock {
public:
    // Frames per second of host time with a fixed step.
    static constexpr double kFixedStepsPerSecond = 30.0;

    explicit LiveClock(bool fixedStep) : fixedStep_(fixedStep) {}

    // The host time of the next frame, given the monotonic time now (any
    // origin, in seconds). The first frame is at 0.
    double advance(double now);

    void togglePause(double now);
    bool paused() const { return paused_; }
    // The host time of the latest frame.
    double time() const { return time_; }

private:
    bool fixedStep_;
    bool started_ = false;
    bool paused_ = false;
    double time_ = 0.0;
    double last_ = 0.0;        // monotonic time of the latest advance or toggle
    std::uint64_t steps_ = 0;  // fixed step: frames that advanced time
};

}  // namespace orin::live
