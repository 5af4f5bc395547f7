// describeFrame: the gates that decide which stages run (mask mode,
// stabilisation, motion reveal), the input's uv range inside a padded host
// texture, the render-scaled size and its big-output rule, and the field
// texel size.
#include <gtest/gtest.h>

#include "pipeline/Frame.h"

namespace orin {
namespace {

// This is the field height passed to describeFrame in most cases, the one a 480-wide field has at
// 16:9.
constexpr int kFieldHeight = 270;

// Describes a host texture whose visible size may be smaller than its allocated (hardware) size.
// Handle 7 is what the padded-input test expects back as both hostInput and input.
ffgl::FFGLTextureStruct texture(unsigned width, unsigned height, unsigned hardwareWidth, unsigned hardwareHeight) {
    ffgl::FFGLTextureStruct t{};
    t.Width = width;
    t.Height = height;
    t.HardwareWidth = hardwareWidth;
    t.HardwareHeight = hardwareHeight;
    t.Handle = 7;
    return t;
}

// The fields from scope to motion are the parameter values fed in. maskMode, reveal and stabilise
// are what describeFrame must report, in the order the table's rows list them.
struct GateCase {
    const char* name;
    bool motionRevealEnabled;
    float scope, maskSource, edgeSmooth, motionMode, motion;
    float maskMode;
    bool reveal, stabilise;
};

// Read across the rows: scope at or above 0.5 keeps maskSource as maskMode, and below it gives 2.
// Reveal needs the flag, motionMode above 0.5 and motion above 0.001. Stabilise holds when reveal
// does, or with person scope and edgeSmooth above 0.001. For example, "reveal with a person and no
// smoothing" gives maskMode 1, reveal true and stabilise true.
TEST(DescribeFrame, GatesForMaskModeRevealAndStabilisation) {
    const GateCase cases[] = {
        // Person scope keeps the mask source; Edge_Smooth alone turns stabilisation on.
        {"person, alpha, smoothing", false, 1.f, 0.f, 0.8f, 0.f, 1.f, 0.f, false, true},
        {"person, luma key, smoothing", false, 1.f, 1.f, 0.8f, 0.f, 1.f, 1.f, false, true},
        {"person at the 0.5 edge", false, 0.5f, 1.f, 0.8f, 0.f, 1.f, 1.f, false, true},
        {"person, smoothing at the 0.001 edge", false, 1.f, 0.f, 0.001f, 0.f, 1.f, 0.f, false, false},
        {"person, smoothing just above 0.001", false, 1.f, 0.f, 0.0011f, 0.f, 1.f, 0.f, false, true},
        // Full-frame scope forces everything to be the person and smoothing
        // no longer stabilises.
        {"full frame below 0.5", false, 0.49f, 1.f, 0.8f, 0.f, 1.f, 2.f, false, false},
        {"full frame, alpha", false, 0.f, 0.f, 1.f, 0.f, 1.f, 2.f, false, false},
        // Reveal needs the wrapper's flag, Motion_Mode above 0.5 and Motion above 0.001.
        {"reveal", true, 0.f, 0.f, 0.f, 1.f, 1.f, 2.f, true, true},
        {"reveal without the flag", false, 0.f, 0.f, 0.f, 1.f, 1.f, 2.f, false, false},
        {"reveal at Motion_Mode 0.5", true, 0.f, 0.f, 0.f, 0.5f, 1.f, 2.f, false, false},
        {"reveal at Motion_Mode just above 0.5", true, 0.f, 0.f, 0.f, 0.51f, 1.f, 2.f, true, true},
        {"reveal at Motion 0.001", true, 0.f, 0.f, 0.f, 1.f, 0.001f, 2.f, false, false},
        {"reveal at Motion just above 0.001", true, 0.f, 0.f, 0.f, 1.f, 0.0011f, 2.f, true, true},
        {"reveal with a person and no smoothing", true, 1.f, 1.f, 0.f, 1.f, 0.5f, 1.f, true, true},
        {"no reveal, person, no smoothing", true, 1.f, 0.f, 0.f, 0.f, 0.5f, 0.f, false, false},
    };
    // Every row uses the same unpadded input and a 640 x 360 viewport, so only the parameters and
    // the flag differ between rows.
    const ffgl::FFGLTextureStruct input = texture(64, 32, 64, 32);
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameInputs inputs;
        inputs.input = &input;
        inputs.parameters.scope = c.scope;
        inputs.parameters.maskSource = c.maskSource;
        inputs.parameters.edgeSmooth = c.edgeSmooth;
        inputs.parameters.motionMode = c.motionMode;
        inputs.parameters.motion = c.motion;
        EffectConfig config;
        config.motionRevealEnabled = c.motionRevealEnabled;

        const Frame frame = describeFrame(inputs, config, Viewport{0, 0, 640, 360}, kFieldHeight);

        EXPECT_EQ(frame.maskMode, c.maskMode);
        EXPECT_EQ(frame.reveal, c.reveal);
        EXPECT_EQ(frame.stabilise, c.stabilise);
    }
}

TEST(DescribeFrame, InputFromAPaddedHostTexture) {
    // Padded differently on each axis, so the two ratios differ.
    const ffgl::FFGLTextureStruct input = texture(100, 50, 160, 64);
    FrameInputs inputs;
    inputs.input = &input;
    inputs.barPhase = 0.25f;
    inputs.parameters.lumaKey = 0.3f;

    const Frame frame = describeFrame(inputs, EffectConfig{}, Viewport{0, 0, 640, 360}, kFieldHeight);

    // The visible size over the hardware size is 100 / 160 = 0.625 across and 50 / 64 = 0.78125
    // up.
    EXPECT_FLOAT_EQ(frame.maxU, 100.f / 160.f);
    EXPECT_FLOAT_EQ(frame.maxV, 50.f / 64.f);
    EXPECT_EQ(frame.inputHardwareWidth, 160);
    EXPECT_EQ(frame.inputHardwareHeight, 64);
    EXPECT_EQ(frame.hostInput, 7u);
    EXPECT_EQ(frame.input, 7u) << "until stabilised, passes sample the host's texture";
    EXPECT_EQ(frame.barPhase, 0.25f);
    EXPECT_EQ(frame.parameters.lumaKey, 0.3f);
}

// One render-size row: the viewport size, the "render scale" parameter, the inertia flag, and the
// expected scaled size and big-output answer.
struct SizeCase {
    int width, height;
    float renderScaleOption;
    bool genericInertia;
    int scaledWidth, scaledHeight;
    bool bigOutput;
};

// From the rows: option 0 halves 7680 x 4320 but keeps 2000 x 2000, option 1 keeps the size,
// option 2 scales by 0.75 (3000 → 2250) and option 3 by 0.5. Big output needs generic inertia and
// a scaled area above 4,000,000. 2001 × 2000 = 4,002,000 qualifies, while 2250 × 1500 = 3,375,000
// does not.
TEST(DescribeFrame, ScaledSizeAndBigOutput) {
    const SizeCase cases[] = {
        {2000, 2000, 0.f, true, 2000, 2000, false},  // exactly 4,000,000: not above
        {2001, 2000, 0.f, true, 2001, 2000, true},
        {2001, 2000, 0.f, false, 2001, 2000, false},  // only with generic inertia
        {4000, 2000, 1.f, true, 4000, 2000, true},
        {4000, 2000, 3.f, true, 2000, 1000, false},  // the rule reads the scaled size
        {3000, 2000, 2.f, true, 2250, 1500, false},
        {7680, 4320, 0.f, true, 3840, 2160, true},  // auto scale halves 8K, still big
        {10, 8, 1.f, true, 16, 16, false},          // scaled sizes never fall below 16
    };
    const ffgl::FFGLTextureStruct input = texture(64, 32, 64, 32);
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " option " +
                     std::to_string(c.renderScaleOption) + (c.genericInertia ? " inertia" : ""));
        FrameInputs inputs;
        inputs.input = &input;
        inputs.parameters.renderScale = c.renderScaleOption;
        EffectConfig config;
        config.genericInertia = c.genericInertia;
        // The origin (3, 5) is not zero, so the check on hostViewport covers the offset as well as
        // the size.
        const Viewport viewport{3, 5, c.width, c.height};

        const Frame frame = describeFrame(inputs, config, viewport, kFieldHeight);

        EXPECT_EQ(frame.hostViewport, viewport);
        EXPECT_EQ(frame.scaledWidth, c.scaledWidth);
        EXPECT_EQ(frame.scaledHeight, c.scaledHeight);
        EXPECT_EQ(frame.bigOutput, c.bigOutput);
    }
}

// The field width stays 480 whatever the height: the U texel is always 1/480, and only the V texel
// follows the height passed in, for example 1/853 for the portrait field.
TEST(DescribeFrame, FieldTexelFollowsTheFieldSize) {
    const ffgl::FFGLTextureStruct input = texture(64, 32, 64, 32);
    FrameInputs inputs;
    inputs.input = &input;
    for (int fieldHeight : {16, 270, 853}) {
        const Frame frame = describeFrame(inputs, EffectConfig{}, Viewport{0, 0, 640, 360}, fieldHeight);
        EXPECT_EQ(frame.fieldHeight, fieldHeight);
        EXPECT_FLOAT_EQ(frame.fieldTexelU, 1.f / 480.f);
        EXPECT_FLOAT_EQ(frame.fieldTexelV, 1.f / float(fieldHeight));
    }
}

}  // namespace
}  // namespace orin
