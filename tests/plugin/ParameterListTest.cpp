// The parameter list the host sees for the Petalfall effect, and the
// framework's configuration rules, checked on instances built without GL.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/FXBase.h"
#include "plugin/Tarn_Petalfall.h"

namespace {

using ffgl::FF_TYPE_OPTION;
using ffgl::FF_TYPE_STANDARD;

// One row of the expected table: range parameters have no labels, and each option runs from 0 to
// its label count minus one, so Material's twelve labels give a maximum of 11.
struct ExpectedParameter {
    const char* name;
    const char* displayName;
    ffgl::uint32 type;
    float defaultValue, minValue, maxValue;
    std::vector<std::string> labels;
};

// Row i of the table is checked against parameter(i), so the table's order is the registration
// order the host sees, and each instance's current value must equal its default.
TEST(PetalfallParameters, TwentyThreeInRegistrationOrder) {
    const ExpectedParameter expected[] = {
        {"Palette", "Palette", FF_TYPE_OPTION, 0, 0, 3, {"Purple", "Pink", "Gold", "Cyan"}},
        {"Size", "Size", FF_TYPE_STANDARD, 0.085f, 0.02f, 0.2f, {}},
        {"Density", "Density", FF_TYPE_STANDARD, 0.45f, 0, 1, {}},
        {"Drift", "Drift", FF_TYPE_STANDARD, 0.66f, 0, 2, {}},
        {"Glow", "Glow", FF_TYPE_STANDARD, 0.6f, 0, 1, {}},
        {"Body_Tint", "Body Tint", FF_TYPE_STANDARD, 0.6f, 0, 1, {}},
        {"Spin", "Spin", FF_TYPE_STANDARD, 0.3f, 0, 2, {}},
        {"Volume_3D", "Volume 3D", FF_TYPE_STANDARD, 0.0f, 0, 1, {}},
        {"Mix", "Mix", FF_TYPE_STANDARD, 1.0f, 0, 1, {}},
        {"Motion_Mode", "Motion Mode", FF_TYPE_OPTION, 0, 0, 1, {"No Motion", "Motion"}},
        {"Motion", "Motion", FF_TYPE_STANDARD, 1.0f, 0, 1, {}},
        {"Motion_Sens", "Motion Sens", FF_TYPE_STANDARD, 0.6f, 0, 1, {}},
        {"Motion_Decay", "Motion Decay", FF_TYPE_STANDARD, 0.92f, 0, 0.99f, {}},
        {"Debris", "Debris", FF_TYPE_STANDARD, 0.35f, 0, 1, {}},
        {"Collide", "Collide", FF_TYPE_STANDARD, 1.0f, 0, 1, {}},
        {"Ground", "Ground", FF_TYPE_STANDARD, 1.0f, 0, 1, {}},
        {"Material", "Material", FF_TYPE_OPTION, 0, 0, 11,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
          "Sand Dust", "Digital"}},
        {"Edge_Smooth", "Edge Smooth", FF_TYPE_STANDARD, 0.8f, 0, 1, {}},
        {"Inertia", "Inertia", FF_TYPE_STANDARD, 1.0f, 0, 2, {}},
        {"Scope", "Scope", FF_TYPE_OPTION, 1, 0, 1, {"Full Frame", "Person"}},
        {"Mask_Source", "Mask Source", FF_TYPE_OPTION, 0, 0, 1, {"Alpha (OrinAlpha)", "Luma Key"}},
        {"Luma_Key", "Luma Key", FF_TYPE_STANDARD, 0.12f, 0, 1, {}},
        {"Render_Scale", "Render Scale", FF_TYPE_OPTION, 0, 0, 3, {"Auto", "Full", "75%", "50%"}},
    };
    Tarn_Petalfall effect;
    // An assertion rather than an expectation: with fewer than 23 parameters, parameter(i) could
    // return null and be dereferenced in the loop.
    ASSERT_EQ(effect.parameterCount(), 23);
    for (ffgl::uint32 i = 0; i < 23; ++i) {
        const ffgl::ParameterDefinition* p = effect.parameter(i);
        const ExpectedParameter& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p->name, e.name);
        EXPECT_EQ(p->displayName, e.displayName);
        EXPECT_EQ(p->type, e.type);
        EXPECT_FLOAT_EQ(p->defaultValue, e.defaultValue);
        EXPECT_FLOAT_EQ(p->minValue, e.minValue);
        EXPECT_FLOAT_EQ(p->maxValue, e.maxValue);
        EXPECT_EQ(p->labels, e.labels);
        EXPECT_FLOAT_EQ(effect.parameterValue(i), e.defaultValue) << "instances start at the defaults";
    }
    // One past the last index gives null rather than a definition.
    EXPECT_EQ(effect.parameter(23), nullptr);
}

TEST(PetalfallParameters, ConfigurationFlags) {
    Tarn_Petalfall effect;
    // The configuration is separate from the parameter defaults: Material's parameter starts at 0
    // ("None") while defaultMaterial is 2.
    EXPECT_EQ(effect.config().defaultMaterial, 2);
    EXPECT_TRUE(effect.config().motionFieldEnabled);
    EXPECT_TRUE(effect.config().motionRevealEnabled);
    EXPECT_TRUE(effect.config().genericInertia);
}

// A minimal effect to exercise ConfigureEffect's rules.
class ProbeEffect : public orin::FXBase {
public:
    // Parameters added before ConfigureEffect are already registered when it runs; adding a
    // "Motion_Sens" here is how the probe shows its own motion controls.
    ProbeEffect(const std::string& source, int defaultMaterial, orin::MaskDefault maskDefault,
                bool ownMotionSens = false) {
        AddParam(ffgl::ParamRange("Amount", 0.5f, 0.0f, 1.0f));
        if (ownMotionSens) AddParam(ffgl::ParamRange("Motion_Sens", 0.5f, 0.0f, 1.0f));
        ConfigureEffect(source, defaultMaterial, maskDefault);
    }
};

// None of the words the inertia search looks for appear here, so this source keeps genericInertia
// on.
constexpr const char* kPlainSource = "void main() { fragColor = vec4(0.0); }";
constexpr orin::MaskDefault kAlpha = orin::MaskDefault::PersonAlpha;

TEST(ConfigureEffect, DefaultMaterialIsClamped) {
    // Clamped to the range 0 to 9: 12 becomes 9, -3 becomes 0, and 5 stays.
    EXPECT_EQ(ProbeEffect(kPlainSource, 12, kAlpha).config().defaultMaterial, 9);
    EXPECT_EQ(ProbeEffect(kPlainSource, -3, kAlpha).config().defaultMaterial, 0);
    EXPECT_EQ(ProbeEffect(kPlainSource, 5, kAlpha).config().defaultMaterial, 5);
}

TEST(ConfigureEffect, GenericInertiaOffWhenTheSourceMentionsThePhysics) {
    struct Case {
        const char* source;
        bool genericInertia;
    };
    // The cases expect a plain, case-sensitive substring search of the whole source, comments
    // included: "inertia" and "bodyVel" turn it off, and "bodyVel" also matches inside "bodyVelP".
    const Case cases[] = {
        {kPlainSource, true},
        {"// no inertia here\nvoid main() {}", false},  // a comment counts
        {"vec2 d = texture(inertiaField, uv).rg;", false},
        {"vec2 v = bodyVel(uv);", false},
        {"vec2 v = bodyVelP(uv);", false},
        {"float Inertia = 1.0;", true},  // the search is case-sensitive
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProbeEffect(c.source, 0, kAlpha).config().genericInertia, c.genericInertia) << c.source;
}

TEST(ConfigureEffect, AnEffectWithItsOwnMotionControlsGetsNoMotionParameters) {
    ProbeEffect own(kPlainSource, 0, kAlpha, true);
    EXPECT_FALSE(own.config().motionFieldEnabled);
    EXPECT_FALSE(own.config().motionRevealEnabled);
    EXPECT_EQ(own.findParameter("Motion_Mode"), -1);
    // The probe's two parameters plus ten from ConfigureEffect; the motion parameters are left out
    // because the probe supplies its own "Motion_Sens".
    EXPECT_EQ(own.parameterCount(), 2 + 10);
    EXPECT_EQ(own.findParameter("Debris"), 2) << "every later index is four smaller";
}

TEST(ConfigureEffect, MaskDefaultPicksScopeAndSource) {
    using orin::MaskDefault;
    struct Case {
        MaskDefault maskDefault;
        float scope, source;
    };
    // A value outside the three counts as the first.
    const Case cases[] = {{MaskDefault::PersonAlpha, 1, 0},
                          {MaskDefault::PersonLumaKey, 1, 1},
                          {MaskDefault::FullFrame, 0, 0},
                          {MaskDefault(7), 1, 0}};
    for (const Case& c : cases) {
        // Each case builds a fresh probe, so the Scope and Mask_Source values read back are the
        // defaults chosen from maskDefault alone.
        ProbeEffect effect(kPlainSource, 0, c.maskDefault);
        EXPECT_FLOAT_EQ(effect.param("Scope", -1), c.scope) << int(c.maskDefault);
        EXPECT_FLOAT_EQ(effect.param("Mask_Source", -1), c.source) << int(c.maskDefault);
    }
}

TEST(ConfigureEffect, DisplayNamesReplaceUnderscoresOnly) {
    EXPECT_EQ(orin::displayNameFor("Render_Scale"), "Render Scale");
    EXPECT_EQ(orin::displayNameFor("Mix"), "Mix");
    // Each underscore becomes one space, including doubled and trailing ones; nothing is collapsed
    // or trimmed.
    EXPECT_EQ(orin::displayNameFor("A__B_"), "A  B ");
}

// Range values are clamped into their declared range, option values are stored as sent but read 0
// outside their list, and non-finite values or unknown indices are refused.
TEST(ParameterValues, RangeValuesAreKeptInRangeAndOptionsReadZeroBeyondTheirList) {
    Tarn_Petalfall effect;
    const auto size = static_cast<ffgl::uint32>(effect.findParameter("Size"));
    const auto palette = static_cast<ffgl::uint32>(effect.findParameter("Palette"));
    struct Case {
        ffgl::uint32 index;
        float sent;
        bool accepted;
        float reads;
    };
    // The rows run in order on one instance, so each expected reading depends on the rows before
    // it. The NaN and infinity rows read 0.02 because the -1.0 row left Size clamped at its
    // minimum, and the refused sets keep that value.
    const Case cases[] = {
        {size, 0.1f, true, 0.1f},
        {size, 5.0f, true, 0.2f},     // kept inside the range the host was told
        {size, -1.0f, true, 0.02f},
        {palette, 3.6f, true, 3.6f},  // a fractional index is rounded by the reader
        {palette, 4.0f, true, 0.0f},  // beyond the list reads 0
        {palette, -0.5f, true, 0.0f},
        {size, std::numeric_limits<float>::quiet_NaN(), false, 0.02f},  // refused: the last value stays
        {size, std::numeric_limits<float>::infinity(), false, 0.02f},
        {99, 0.5f, false, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(effect.setParameterValue(c.index, c.sent), c.accepted) << c.index << " <- " << c.sent;
        EXPECT_FLOAT_EQ(effect.parameterValue(c.index), c.reads) << c.index << " <- " << c.sent;
    }
    // The last palette row (-0.5) left the palette reading 0, the index of "Purple"; setting 3.0
    // then selects index 3, "Cyan".
    EXPECT_EQ(effect.parameterDisplayText(palette), "Purple");
    effect.setParameterValue(palette, 3.0f);
    EXPECT_EQ(effect.parameterDisplayText(palette), "Cyan");
    effect.setParameterValue(size, 0.125f);
    // Range values are shown as plain decimals without trailing zeros.
    EXPECT_EQ(effect.parameterDisplayText(size), "0.125");
}

}  // namespace
