// What orin-live's keys do to parameters and the P line that carries a look
// over to orin-render.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ffgl/FFGLTypes.h"
#include "tools/live/ParameterControls.h"

namespace orin::live {
namespace {

using host::ParameterInfo;
using host::ParameterTable;

// A standard slider with a default and bounds. steppedValue moves it by a twentieth of max minus
// min.
ParameterInfo range(std::uint32_t index, const char* name, float def, float min, float max) {
    ParameterInfo p;
    p.index = index;
    p.name = name;
    p.type = ffgl::FF_TYPE_STANDARD;
    p.defaultValue = def;
    p.minValue = min;
    p.maxValue = max;
    return p;
}

// An option's value is a label index, from 0 to the number of labels minus 1.
ParameterInfo option(std::uint32_t index, const char* name, float def, std::vector<std::string> labels) {
    ParameterInfo p;
    p.index = index;
    p.name = name;
    p.type = ffgl::FF_TYPE_OPTION;
    p.defaultValue = def;
    p.minValue = 0;
    p.maxValue = float(labels.size() - 1);
    p.elementLabels = std::move(labels);
    return p;
}

// A switch is set only by its default; the cases below step it between 0 and 1.
ParameterInfo boolean(std::uint32_t index, const char* name, float def) {
    ParameterInfo p;
    p.index = index;
    p.name = name;
    p.type = ffgl::FF_TYPE_BOOLEAN;
    p.defaultValue = def;
    return p;
}

// For Drift the step is (2 - 0) / 20 = 0.1, so 0.66 moves to 0.76 or 0.56, and values are clamped
// at the ends: 1.95 + 0.1 gives 2.0 and 0.05 - 0.1 gives 0. With four labels, options wrap: 3 + 1
// gives 0. A switch is set by the direction, not toggled, so Flip at 1 stepped +1 stays 1.
TEST(ParameterControls, ArrowKeysStepRangesOptionsAndSwitches) {
    const ParameterInfo drift = range(0, "Drift", 0.66f, 0.0f, 2.0f);
    const ParameterInfo palette = option(1, "Palette", 0, {"Purple", "Pink", "Gold", "Cyan"});
    const ParameterInfo flip = boolean(2, "Flip", 0);
    const struct {
        // A reference to drift, palette or flip, which outlive the array.
        const ParameterInfo& parameter;
        float value;
        int direction;
        float expected;
    } cases[] = {
        {drift, 0.66f, +1, 0.76f},                                                 // a twentieth of the range 0..2
        {drift, 0.66f, -1, 0.56f}, {drift, 1.95f, +1, 2.0f},                       // stops at the ends
        {drift, 0.05f, -1, 0.0f},  {drift, 0.0f, -1, 0.0f},  {palette, 0, +1, 1},  // next label
        {palette, 3, +1, 0},                                                       // round from the last to the first
        {palette, 0, -1, 3},                                                       // and back
        {flip, 0, +1, 1},          {flip, 1, +1, 1},         {flip, 1, -1, 0},
    };
    // The 1e-6 tolerance absorbs float error, as in 0.66f + 0.1.
    for (const auto& c : cases)
        EXPECT_NEAR(steppedValue(c.parameter, c.value, c.direction), c.expected, 1e-6f)
            << c.parameter.name << " from " << c.value << " by " << c.direction;
}

TEST(ParameterControls, SelectionGoesRoundTheList) {
    // Arguments are (current, count, direction), and the selection wraps: 22 of 23 moved +1 gives
    // 0, and 0 moved -1 gives 22. A count of 0 gives 0.
    EXPECT_EQ(movedSelection(0, 23, +1), 1u);
    EXPECT_EQ(movedSelection(22, 23, +1), 0u);
    EXPECT_EQ(movedSelection(0, 23, -1), 22u);
    EXPECT_EQ(movedSelection(5, 0, +1), 0u) << "a plugin without parameters";
}

// --size and --out are always written, and a --param only for a value that differs from its
// default, in table order.
TEST(ParameterControls, PLineNamesWhatDiffersFromTheDefaults) {
    const ParameterTable table({option(0, "Palette", 0, {"Purple", "Pink", "Gold"}),
                                range(1, "Size", 0.085f, 0.02f, 0.2f), range(2, "Body_Tint", 0.6f, 0.0f, 1.0f),
                                option(3, "Mask_Source", 0, {"Alpha (OrinAlpha)", "Luma Key"}),
                                option(4, "Render_Scale", 0, {"Auto", "Full", "75%", "50%"}), boolean(5, "Flip", 0)});
    RenderedScene performer;
    performer.width = 960;
    performer.height = 540;
    performer.out = "look.mp4";
    const std::string start = "orin-render --size 960x540 --out look.mp4";
    std::vector<float> values = {0, 0.085f, 0.6f, 0, 0, 0};
    EXPECT_EQ(renderCommandLine(table, values, performer), start) << "all at their defaults";

    // Stepped away and back, a value is the default again despite rounding.
    values[1] = steppedValue(table[1], steppedValue(table[1], 0.085f, +1), -1);
    EXPECT_EQ(renderCommandLine(table, values, performer), start);

    // Option values print as labels (2 gives Gold, 3 gives 50%), Flip 1 as true, and Size 0.085 -
    // 0.009 as 0.076. A label containing a space is single-quoted as a whole.
    values = {2, steppedValue(table[1], 0.085f, -1), 0.25f, 1, 3, 1};
    EXPECT_EQ(renderCommandLine(table, values, performer),
              start + " --param Palette=Gold --param Size=0.076 --param Body_Tint=0.25"
                      " --param 'Mask_Source=Luma Key' --param Render_Scale=50% --param Flip=true");
}

// The scene's fields are, in order: input, demo flag, width, height and output. With no input and
// no demo, no source flag is written. An input with a space or a * is single-quoted, and an
// apostrophe inside it is written as '\''.
TEST(ParameterControls, PLineRendersTheWindowsInput) {
    const ParameterTable table({option(0, "Palette", 0, {"Purple", "Pink", "Gold"})});
    const struct {
        RenderedScene scene;
        const char* line;
    } cases[] = {
        {{"", false, 320, 180, "a.mp4"}, "orin-render --size 320x180 --out a.mp4"},
        {{"", true, 320, 180, "a.mp4"}, "orin-render --demo luma --size 320x180 --out a.mp4"},
        {{"clip.mov", false, 1920, 1080, "b.mp4"}, "orin-render --input clip.mov --size 1920x1080 --out b.mp4"},
        {{"my clips/*.png", false, 101, 57, "c.mkv"},
         "orin-render --input 'my clips/*.png' --size 101x57 --out c.mkv"},
        {{"it's.mp4", false, 64, 36, "d.mp4"}, "orin-render --input 'it'\\''s.mp4' --size 64x36 --out d.mp4"},
    };
    // {0} leaves Palette at its default, so no --param appears.
    for (const auto& c : cases) EXPECT_EQ(renderCommandLine(table, {0}, c.scene), c.line);
}

}  // namespace
}  // namespace orin::live
