#include "ffgl/FrameClock.h"

#include <chrono>
#include <cmath>

#include "ffgl/Platform.h"

namespace ffgl {

void FrameClock::advance(bool hostClockMode, std::int64_t nowNs) {
    ++frame;
    if (hostClockMode) {
        const float t = static_cast<float>(std::fmod(hostTime, 4096.0));
        const float d = t - previousTime;
        // A step back (looped timeline, wrap at 4096 s) or a NaN gives 0; a
        // jump forward is limited to a quarter second.
        if (d > 0.25f)
            deltaTime = 0.25f;
        else if (d > 0.0f)
            deltaTime = d;
        else
            deltaTime = 0.0f;
        time = t;
        previousTime = t;
    } else {
        const std::int64_t elapsedNs = nowNs - startInstantNs;
        const float t = static_cast<float>(elapsedNs) / 1000000.0f / 1000.0f;
        deltaTime = t - previousTime;
        time = t;
        previousTime = t;
    }
}

std::int64_t systemClockNowNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

bool hostClockMode() {
    // A function-local static is initialised once even when several
    // instances render their first frame at the same time.
    static const bool mode = [] {
        bool found = false;
        platform::environmentValue("FX_DEMO_CLOCK", &found);
        return found;
    }();
    return mode;
}

}  // namespace ffgl
