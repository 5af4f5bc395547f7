// The beat info our tools send with each frame: tempo and the position in
// the bar at 4 beats per bar.
#pragma once

#include <cmath>

namespace orin::tools {

// Tempo the tools assume unless told otherwise.
constexpr double kDefaultBpm = 120.0;

// Position in the bar, 0..1, at `seconds` host time and `bpm` beats per
// minute, 4 beats per bar.
inline float barPhase(double seconds, double bpm) {
    const double bars = seconds * bpm / 60.0 / 4.0;
    return float(bars - std::floor(bars));
}

}  // namespace orin::tools
