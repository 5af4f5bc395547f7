// The per-frame clock behind the standard uniforms "time", "deltaTime" and
// "frame". It runs in one of two modes for the whole process:
//  - elapsed time (default): seconds since the instance was constructed,
//    from the system real-time clock;
//  - host time (environment variable FX_DEMO_CLOCK present, any value): the
//    host's transport time modulo 4096 s, so renders of the same frame are
//    repeatable.
#pragma once

#include <cstdint>

namespace ffgl {

struct FrameClock {
    float time = 0.0f;
    float deltaTime = 0.0f;
    float previousTime = 0.0f;
    std::int32_t frame = 0;
    std::int64_t startInstantNs = 0;
    double hostTime = 0.0;  // last value the host sent through set-time
    float bpm = 120.0f;
    float barPhase = 0.0f;

    // Advances by one frame. `nowNs` is the system real-time clock, used only
    // in elapsed-time mode.
    void advance(bool hostClockMode, std::int64_t nowNs);
};

// System real-time clock in nanoseconds.
std::int64_t systemClockNowNs();

// Whether the host clock drives "time": read from the environment the first
// time it is asked in this process and fixed from then on.
bool hostClockMode();

}  // namespace ffgl
