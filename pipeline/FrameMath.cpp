/*
 * Implements the pipeline's scalar arithmetic: sizes kept at 16 or more, a render scale taken from
 * the option or a pixel budget, a clamped frame delta that carries its last time in the caller's
 * variable, blend and decay factors that hold the same over time at any frame rate, and a bar
 * counter that keeps state between calls.
 */
#include "pipeline/FrameMath.h"

#include <algorithm>
#include <cmath>

namespace orin {

int fieldHeightFor(int viewportWidth, int viewportHeight) {
    const double width = std::max(1, viewportWidth);
    const double height = std::max(1, viewportHeight);
    // E.g. 1920 x 1080 gives lround(1080 * 480 / 1920) = 270; a zero viewport counts as 1 x 1.
    return std::max(16, static_cast<int>(std::lround(height * kFieldWidth / width)));
}

float renderScaleFor(float renderScaleOption, int viewportWidth, int viewportHeight) {
    // Rounded, so 1.4 counts as Full and 2.6 as 50%.
    switch (std::lroundf(renderScaleOption)) {
        case 1: return 1.0f;
        case 2: return 0.75f;
        case 3: return 0.5f;
        default: break;
    }
    const double pixels = static_cast<double>(viewportWidth) * static_cast<double>(viewportHeight);
    if (pixels > 1.0) {
        // E.g. 7680 x 4320 has four times the budget's pixels, giving scale 0.5; a computed scale
        // of 0.92 or above keeps full size.
        const double scale = std::sqrt(kAutoScalePixelBudget / pixels);
        if (scale < 0.92) return static_cast<float>(scale);
    }
    return 1.0f;
}

int scaledDimension(int size, float scale) {
    return std::max(16, static_cast<int>(std::lroundf(static_cast<float>(size) * scale)));
}

bool isBigOutput(bool genericInertia, int scaledWidth, int scaledHeight) {
    return genericInertia && static_cast<double>(scaledWidth) * static_cast<double>(scaledHeight) > kBigOutputPixels;
}

float advanceFrameDelta(double& lastTime, double now) {
    if (!std::isfinite(now)) {  // a broken host clock restarts the delta
        lastTime = -1.0;
        return 1.0f / 60.0f;
    }
    float delta;
    // A negative lastTime marks no usable previous time (start, reallocation, broken clock).
    if (lastTime < 0.0 || lastTime >= now) {
        delta = 1.0f / 60.0f;
    } else {
        const double step = now - lastTime;
        if (step < 1.0 / 240.0)
            delta = 1.0f / 240.0f;
        else if (step > 1.0 / 15.0)
            delta = 1.0f / 15.0f;
        else
            delta = static_cast<float>(step);
    }
    lastTime = now;
    return delta;
}

float stabilisationMinimumBlend(float edgeSmooth, float frameDt) {
    // E.g. es 1 at 60 fps gives 1 - 0.9 = 0.1; at 30 fps dt 1/30 gives 1 - 0.81 = 0.19, the same
    // blend over the same span of time.
    return static_cast<float>(1.0 - std::pow(0.9 * static_cast<double>(edgeSmooth), 60.0 * static_cast<double>(frameDt)));
}

float maskStabilisationMinimumBlend(float edgeSmooth, float frameDt) {
    return edgeSmooth > 0.001f ? stabilisationMinimumBlend(edgeSmooth, frameDt) : 1.0f;
}

float motionDecayPerFrame(float motionDecay, float frameDt) {
    // The upper bound of 0.999 keeps the history fading even for decay settings of 1 or more.
    const double decay = std::clamp(static_cast<double>(motionDecay), 0.0, 0.999);
    return static_cast<float>(std::pow(decay, 60.0 * static_cast<double>(frameDt)));
}

float BarClock::advance(float phase) {
    // E.g. 0.95 then 0.02 counts a new bar and returns bars + 0.02; 0.5 then 0.3 counts none.
    if (lastPhase - 0.5f > phase) bars += 1.0f;  // wrapped from one bar into the next
    lastPhase = phase;
    return bars + phase;
}

}  // namespace orin
