// Wall-clock time of a stage of work (decoding, conversion, encoding...),
// added up over many calls so a measurement can split a frame's cost.
#pragma once

#include <chrono>

namespace orin::media {

using StageClock = std::chrono::steady_clock;

inline double secondsSince(StageClock::time_point start) {
    return std::chrono::duration<double>(StageClock::now() - start).count();
}

// Adds the time from its construction to its end to `seconds`.
class StageTimer {
public:
    explicit StageTimer(double& seconds) : seconds_(seconds), start_(StageClock::now()) {}
    ~StageTimer() { seconds_ += secondsSince(start_); }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    double& seconds_;
    StageClock::time_point start_;
};

}  // namespace orin::media
