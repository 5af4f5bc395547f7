// CPU versions of the mask-field and input-stabilisation arithmetic, in
// double precision, for comparing GPU readbacks against.
#pragma once

#include <algorithm>
#include <cmath>

namespace orin::pipetest {

inline double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// BT.601 luma.
inline double luma(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

// Smallest per-frame blend of both stabilisations at "Edge_Smooth" es and a
// frame delta dt: 1 - (0.9 es)^(60 dt).
inline double minimumBlend(double edgeSmooth, double frameDt) {
    return 1.0 - std::pow(0.9 * edgeSmooth, 60.0 * frameDt);
}

// Gaussian taps of the mask blurs: exp(-i^2 / divisor) for i = -reach..reach.
inline double gaussianWeight(int i, double divisor) { return std::exp(-double(i * i) / divisor); }
inline double gaussianWeightSum(int reach, double divisor) {
    double sum = 0.0;
    for (int i = -reach; i <= reach; ++i) sum += gaussianWeight(i, divisor);
    return sum;
}

// The narrow blur (9 taps, sigma 2) and the wide one (15 taps, 3 texels apart).
constexpr int kNarrowReach = 4;
constexpr double kNarrowDivisor = 8.0;
constexpr int kWideReach = 7;
constexpr int kWideStride = 3;
constexpr double kWideDivisor = 32.0;

// One channel of the mask stabilisation once warm: follows at least `amin`
// of the way, all of it for a change of 0.35 or more.
inline double maskStabilised(double previous, double current, double amin) {
    const double blend = std::clamp(amin + smoothstep(0.06, 0.35, std::abs(current - previous)), 0.0, 1.0);
    return previous + (current - previous) * blend;
}

// Host frame rates for the fade of the motion and reveal histories:
// "Motion_Decay" 0.92 is the fade of one 60 fps frame, and a 30 fps frame
// fades as two of them.
struct FadeRate {
    const char* what;
    double step;   // host seconds per frame
    double decay;  // the fade of one frame
};
constexpr FadeRate kFadeRates[] = {{"60 fps", 1.0 / 60.0, 0.92}, {"30 fps", 1.0 / 30.0, 0.92 * 0.92}};

}  // namespace orin::pipetest
