// The pure arithmetic of the frame pipeline: field size, render scale,
// frame delta, smoothing factors, warm-up counters and the bar clock. Kept
// free of GL so it can be tested on its own.
#pragma once

namespace orin {

// Every analysis field is this many texels wide.
constexpr int kFieldWidth = 480;
// The automatic render scale caps the main pass at 3840 x 2160 pixels.
constexpr double kAutoScalePixelBudget = 8294400.0;
// Outputs above this many pixels low-pass the inertia field once per frame.
constexpr double kBigOutputPixels = 4000000.0;

// Field height for a viewport: the field keeps the viewport's aspect ratio
// at 480 texels wide, and is never less than 16 texels high.
int fieldHeightFor(int viewportWidth, int viewportHeight);

// Render scale for the render-scale option value (0 "Auto", 1 "Full",
// 2 "75%", 3 "50%"; anything else counts as "Auto") at a viewport size.
float renderScaleFor(float renderScaleOption, int viewportWidth, int viewportHeight);

// A viewport dimension at a render scale, never below 16.
int scaledDimension(int size, float scale);

// The main pass uses the reduced size only below this scale.
inline bool usesReducedScale(float renderScale) { return renderScale < 0.999f; }

// With generic inertia, outputs above 4,000,000 pixels take the once-per-frame
// inertia low-pass instead of nine taps per output pixel.
bool isBigOutput(bool genericInertia, int scaledWidth, int scaledHeight);

// Frame delta from the host time: 1/60 when time stands still, runs
// backwards or is unknown; else the step, limited to [1/240, 1/15]. Updates
// lastTime to now.
float advanceFrameDelta(double& lastTime, double now);

// Smallest blend factor per frame of the input and mask stabilisation for
// edge smoothing es: 1 - (0.9 es)^(60 dt), the same law at any frame rate.
float stabilisationMinimumBlend(float edgeSmooth, float frameDt);
// The mask stabilisation copies the new mask outright when es is ~0.
float maskStabilisationMinimumBlend(float edgeSmooth, float frameDt);

// Per-frame fade of a motion history for motion decay d: d^(60 dt), so
// that d holds per frame at 60 frames per second.
float motionDecayPerFrame(float motionDecay, float frameDt);

// Frames of history a temporal pass ignores after its history became invalid.
struct WarmUpCounter {
    int remaining = 0;
    void arm() { remaining = 2; }
    // The pass's "warm" uniform: 1 once the history may be trusted.
    float warm() const { return remaining <= 0 ? 1.0f : 0.0f; }
    void countDrawn() {
        if (remaining > 0) --remaining;
    }
};

// Host bars elapsed since the instance was created, from the bar phase the
// host reports: a phase falling by more than half a bar counts a new bar.
struct BarClock {
    float bars = 0.0f;
    float lastPhase = 0.0f;
    float advance(float phase);
};

}  // namespace orin
