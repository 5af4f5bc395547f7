// The input stabilisation, read back from the newest stabilised input (RGBA8,
// the host texture's size) with "Scope" on "Person" and "Edge_Smooth" 0.8 at
// 60 fps: the matte follows small alpha changes by amin per frame, large ones
// at once, and a vanishing texel keeps the colour it had.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <vector>

#include "EffectHarness.h"
#include "FieldFormulas.h"

namespace orin::pipetest {
namespace {

const double kAmin = minimumBlend(0.8, kFrame);  // 0.28

// Premultiplied colour, 0..1.
struct Colour {
    double r, g, b, a;
};

Colour straightTimes(Rgba8 premultiplied, double alpha) {
    const double a = premultiplied.a;
    return {premultiplied.r / a * alpha, premultiplied.g / a * alpha, premultiplied.b / a * alpha, alpha};
}

Colour exactly(Rgba8 texel) { return {texel.r / 255.0, texel.g / 255.0, texel.b / 255.0, texel.a / 255.0}; }

// The target stores 8-bit steps: the exact value rounds to the nearest step,
// so it lands within one step of the exact value (allowing llvmpipe to round
// either way).
constexpr double kByteTolerance = 1.0;

void expectUniformBytes(const Readback<std::uint8_t>& target, const Colour& expected, const std::string& what) {
    const double want[4] = {expected.r * 255.0, expected.g * 255.0, expected.b * 255.0, expected.a * 255.0};
    int mismatches = 0;
    std::ostringstream first;
    for (int y = 0; y < target.height; ++y) {
        for (int x = 0; x < target.width; ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                const int got = target.at(x, y, channel);
                if (std::abs(got - want[channel]) <= kByteTolerance) continue;
                if (mismatches++ < 3)
                    first << "\n  (" << x << ", " << y << ") channel " << "rgba"[channel] << ": got " << got
                          << ", expected " << want[channel];
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << what << ": " << mismatches << " values differ" << first.str();
}

// One host frame; `expected` is what the stabilised input holds afterwards,
// or nothing when the stabilisation does not run.
struct InputFrame {
    float edgeSmooth;
    Rgba8 input;
    std::optional<Colour> expected;
    const char* what;
};

struct InputCase {
    const char* name;
    std::vector<InputFrame> frames;
};

class InputStabilisationGpuTest : public EffectHarness {
protected:
    void runCases(const std::vector<InputCase>& cases) {
        for (const InputCase& c : cases) {
            SCOPED_TRACE(c.name);
            startFreshEffect();
            setParameter("Scope", 1.0f);
            double seconds = 5.0;
            for (const InputFrame& frame : c.frames) {
                SCOPED_TRACE(frame.what);
                setParameter("Edge_Smooth", frame.edgeSmooth);
                ASSERT_TRUE(runFrame(uniformPicture(frame.input), seconds));
                seconds += kFrame;
                if (!frame.expected) continue;
                const Readback<std::uint8_t> stabilised = newestStabilisedInput();
                ASSERT_EQ(stabilised.width, kInputWidth);
                ASSERT_EQ(stabilised.height, kInputHeight);
                expectUniformBytes(stabilised, *frame.expected, frame.what);
            }
        }
    }
};

constexpr Rgba8 kOrange{255, 120, 40, 255};

TEST_F(InputStabilisationGpuTest, AlphaStepsAfterWarmUp) {
    // Three opaque orange frames: two warm-up copies and one smoothed frame,
    // which leaves the history at opaque orange.
    auto afterOrange = [](Rgba8 next, Colour expected, const char* what) {
        const Colour orange = exactly(kOrange);
        return std::vector<InputFrame>{{0.8f, kOrange, orange, "warm-up"},
                                       {0.8f, kOrange, orange, "warm-up"},
                                       {0.8f, kOrange, orange, "warm, unchanged"},
                                       {0.8f, next, expected, what}};
    };
    const Rgba8 vanishingCyan{0, 3, 3, 3};     // alpha 0.012, below 0.02
    const Rgba8 fadedBlue{0, 20, 40, 40};      // alpha 0.157, above 0.02
    const Rgba8 slightlyClearer{46, 92, 184, 230};  // alpha 0.902: a change below 0.1
    const Rgba8 halfClear{89, 89, 89, 178};    // alpha 0.698: a change of 0.302
    const double smallStepAlpha = 1.0 + kAmin * (230 / 255.0 - 1.0);
    const double midStepBlend = kAmin + smoothstep(0.1, 0.45, 1.0 - 178 / 255.0);
    const double midStepAlpha = 1.0 + midStepBlend * (178 / 255.0 - 1.0);

    runCases({
        {"alpha falling to 0.012", afterOrange(vanishingCyan, straightTimes(kOrange, 3 / 255.0),
                                               "alpha follows at once; the colour is the previous one")},
        {"alpha falling to 0.157", afterOrange(fadedBlue, exactly(fadedBlue),
                                               "alpha follows at once; the colour is this frame's")},
        {"alpha falling to 0.902", afterOrange(slightlyClearer, straightTimes(slightlyClearer, smallStepAlpha),
                                               "alpha moves amin of the way")},
        {"alpha falling to 0.698", afterOrange(halfClear, straightTimes(halfClear, midStepAlpha),
                                               "alpha moves amin plus the smoothstep of the change")},
    });
}

TEST_F(InputStabilisationGpuTest, HistoryIgnoredForTwoFramesAfterEachStart) {
    const Rgba8 slightlyClearer{46, 92, 184, 230};
    // From the slightly clearer texel back to opaque: a change of 0.098.
    const double backToOpaque = 230 / 255.0 + kAmin * (1.0 - 230 / 255.0);
    runCases({
        {"first frames of the instance",
         {{0.8f, kOrange, exactly(kOrange), "first warm-up frame copies"},
          {0.8f, slightlyClearer, exactly(slightlyClearer), "second warm-up frame copies"},
          {0.8f, kOrange, straightTimes(kOrange, backToOpaque), "third frame smooths"}}},
        {"stabilisation switched off for a frame and on again",
         {{0.8f, kOrange, exactly(kOrange), "warm-up"},
          {0.8f, kOrange, exactly(kOrange), "warm-up"},
          {0.8f, kOrange, exactly(kOrange), "warm"},
          {0.0f, kOrange, std::nullopt, "Edge_Smooth 0 stops the stabilisation"},
          {0.8f, slightlyClearer, exactly(slightlyClearer), "restarted: first frame copies"},
          {0.8f, kOrange, exactly(kOrange), "restarted: second frame copies"}}},
    });
}

}  // namespace
}  // namespace orin::pipetest
