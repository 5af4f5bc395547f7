// Drives a Tarn_Petalfall instance frame by frame the way a host does (GL
// initialisation, parameters, set-time, PROCESS_OPENGL into a host target)
// on a headless llvmpipe context, and reads back the pipeline's targets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/OrinHost.h"
#include "pipeline/FramePipeline.h"
#include "plugin/Tarn_Petalfall.h"

namespace orin::pipetest {

// Input pictures are twice the field resolution, so each field texel covers
// exactly 2 x 2 input texels and the mask pass's four taps land on texel
// centres, where linear filtering returns the texel unchanged.
constexpr int kInputWidth = 960;
constexpr int kInputHeight = 540;
constexpr int kFieldHeight = 270;

struct Rgba8 {
    std::uint8_t r, g, b, a;
};
constexpr Rgba8 kClear{0, 0, 0, 0};

// One frame at 60 frames per second, the host time step of these tests.
constexpr double kFrame = 1.0 / 60.0;
// Channel indices into a read-back texel.
constexpr int kR = 0, kG = 1, kB = 2, kA = 3;

// A premultiplied picture given texel by texel in GL order (row 0 at the
// bottom), so the test's coordinates match those of the targets it reads.
media::Image paintPicture(int width, int height, const std::function<Rgba8(int x, int glRow)>& texelAt);
media::Image uniformPicture(Rgba8 texel, int width = kInputWidth, int height = kInputHeight);
// A disc of one colour on a transparent input picture, in input texels (GL rows).
media::Image disc(double centreX, double centreY, double radius, Rgba8 inside, int width = kInputWidth,
                 int height = kInputHeight);

// A target read back in GL order (row 0 at the bottom), RGBA per texel.
template <typename T>
struct Readback {
    int width = 0;
    int height = 0;
    std::vector<T> values;
    T at(int x, int y, int channel) const { return values[(std::size_t(y) * width + x) * 4 + channel]; }
};

Readback<float> readFloats(const ffgl::RenderTarget& target);
Readback<std::uint8_t> readBytes(const ffgl::RenderTarget& target);

class EffectHarness : public ::testing::Test {
protected:
    // The field is 480 wide at any viewport and takes its height from the
    // viewport's aspect only, so a half-size 16:9 viewport gives the same
    // 480 x 270 field as 960 x 540 while keeping the main pass (which the
    // frame runs too) cheap on llvmpipe.
    static constexpr std::uint32_t kViewportWidth = 480;
    static constexpr std::uint32_t kViewportHeight = 270;

    void SetUp() override;
    void TearDown() override;

    // Replaces the instance with a new one, GL-initialised at the first
    // viewport: nothing allocated yet, every warm-up still ahead.
    void startFreshEffect();
    void releaseEffect();
    // GL release and a new GL initialisation of the same instance, as a host
    // does on a context change.
    void reinitialiseGL();

    void setParameter(const std::string& name, float value);

    // One host frame: uploads the picture (with `padding` texels of padding
    // right and top, as hosts with larger allocations send it), sends the
    // host time, binds the host target with its viewport and calls
    // PROCESS_OPENGL. False (with the reason reported) when the frame failed
    // or left a GL error.
    [[nodiscard]] bool runFrame(const media::Image& picture, double seconds, std::uint32_t padding = 0);
    // The same frame, answering what PROCESS_OPENGL answered, for frames
    // meant to fail; a GL error is still reported.
    ffgl::FFResult processFrame(const media::Image& picture, double seconds, std::uint32_t padding = 0);

    // The host's RESIZE: new viewport, new host target of that size.
    void resizeViewport(std::uint32_t width, std::uint32_t height);

    const Tarn_Petalfall& effect() const { return *effect_; }
    const FramePipeline& pipeline() const { return effect_->pipeline(); }
    const DebrisStage& debris() const { return effect_->debris(); }
    const host::HostFramebuffer& hostTarget() const { return *hostTarget_; }
    host::HostFramebuffer& hostTarget() { return *hostTarget_; }
    Readback<float> newestMaskField() const { return readFloats(pipeline().maskField().newest()); }
    Readback<std::uint8_t> newestStabilisedInput() const { return readBytes(pipeline().stabilisedInput().newest()); }
    Readback<std::uint8_t> newestRevealField() const { return readBytes(pipeline().revealField().newest()); }

private:
    // Uploads, sends the time and calls PROCESS_OPENGL; reports GL errors
    // and clears glClean when there were any.
    ffgl::FFResult submitFrame(const media::Image& picture, double seconds, std::uint32_t padding, bool& glClean);

    std::unique_ptr<host::GLContext> gl_;
    std::unique_ptr<Tarn_Petalfall> effect_;
    bool glReady_ = false;
    std::optional<host::InputTexture> input_;
    std::unique_ptr<host::HostFramebuffer> hostTarget_;
    ffgl::FFGLViewportStruct viewport_{0, 0, kViewportWidth, kViewportHeight};
};

// Tolerance for a value read from an RGBA16F target that went through
// `roundings` computed stores (copies of a stored value are exact). Half
// floats keep 11 significant bits and llvmpipe converts by truncation, so
// each such store loses up to 2^-10 (~1e-3) relative. The absolute floor
// covers values that are 0.
inline double halfFloatTolerance(double expected, int roundings) {
    return 1e-3 * roundings * (expected < 0 ? -expected : expected) + 1e-5;
}

// Counts the texels of `field` whose `channel` differs from expected(x, y) by
// more than tolerance(expected) and reports the first few.
void expectChannel(const Readback<float>& field, int channel, const std::function<double(int x, int y)>& expected,
                   const std::function<double(double)>& tolerance, const std::string& what);

}  // namespace orin::pipetest
