// Finding parameters by the names people type, turning their text into the
// plain values the plugin receives, and values back into such text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ffgl/FFGLTypes.h"
#include "host/HostError.h"
#include "host/ParameterTable.h"

namespace orin::host::testing {
namespace {

using ::testing::HasSubstr;

// Builds a four-entry table with one of each value kind the tests parse: a standard slider in [0,
// 1] that has a display name, an option with four labels, a slider in [-2, 2] that has a display
// name, and a boolean. Palette and Glow set no displayName, so they can be found only through
// their registered names.
ParameterTable makeTable() {
    ParameterInfo tint;
    tint.index = 0;
    tint.name = "Body_Tint";
    tint.displayName = "Body Tint";
    tint.type = ffgl::FF_TYPE_STANDARD;
    tint.minValue = 0;
    tint.maxValue = 1;
    ParameterInfo palette;
    palette.index = 1;
    palette.name = "Palette";
    palette.type = ffgl::FF_TYPE_OPTION;
    palette.maxValue = 3;
    palette.elementLabels = {"Purple", "Pink", "Gold", "Cyan"};
    ParameterInfo spin;
    spin.index = 2;
    spin.name = "Spin";
    spin.displayName = "Spin Speed";
    spin.type = ffgl::FF_TYPE_STANDARD;
    spin.minValue = -2;
    spin.maxValue = 2;
    ParameterInfo glow;
    glow.index = 3;
    glow.name = "Glow";
    glow.type = ffgl::FF_TYPE_BOOLEAN;
    return ParameterTable({tint, palette, spin, glow});
}

// The typed texts show that case, spaces, hyphens and underscores are treated alike. "spin_speed"
// shows that loose spelling also reaches a display name, not only a registered name.
TEST(ParameterTable, FindsByRegisteredNameDisplayNameAndLooseSpelling) {
    const ParameterTable table = makeTable();
    struct Case {
        const char* typed;
        std::uint32_t index;
    };
    for (const Case& c : {Case{"Body_Tint", 0}, Case{"Body Tint", 0}, Case{"body tint", 0}, Case{"BODY-TINT", 0},
                          Case{"Palette", 1}, Case{"palette", 1}, Case{"Spin Speed", 2}, Case{"spin_speed", 2}})
        EXPECT_EQ(table.find(c.typed).index, c.index) << c.typed;

    // A partial name must throw rather than match. The message must quote the typed text and list
    // the registered names (not the display names) in table order.
    try {
        table.find("Tint");
        ADD_FAILURE() << "found a parameter by part of its name";
    } catch (const HostError& error) {
        EXPECT_THAT(error.what(), HasSubstr("unknown parameter 'Tint'"));
        EXPECT_THAT(error.what(), HasSubstr("Body_Tint, Palette, Spin, Glow"));
    }
}

// The two registrations differ only in their separator. An exact spelling still selects one of
// them, but a loose spelling that fits both makes tryFind return nullptr instead of picking one.
TEST(ParameterTable, LooseSpellingThatFitsTwoParametersFindsNone) {
    // a keeps ParameterInfo's default index. Only b's index 1 is checked, so that is what tells
    // the two apart.
    ParameterInfo a;
    a.name = "Edge_Smooth";
    ParameterInfo b;
    b.index = 1;
    b.name = "Edge Smooth";  // a second, different registration
    const ParameterTable table({a, b});
    EXPECT_EQ(table.find("Edge Smooth").index, 1u) << "exact names still win";
    EXPECT_EQ(table.tryFind("edge-smooth"), nullptr);
}

// A null error means the text must parse to exactly value. Otherwise parseValue must throw a
// HostError whose message contains error.
struct ValueCase {
    const char* name;
    const char* text;
    float value;        // when accepted
    const char* error;  // substring when refused, else nullptr
};

class ParameterValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ParameterValue, ParsesOrExplains) {
    const ValueCase& c = GetParam();
    const ParameterTable table = makeTable();
    const ParameterInfo& p = table.find(c.name);
    // The comparison is exact, so "0.3" must yield the float 0.3f itself, not merely something
    // near it.
    if (!c.error) {
        EXPECT_EQ(ParameterTable::parseValue(p, c.text), c.value);
        return;
    }
    try {
        ParameterTable::parseValue(p, c.text);
        ADD_FAILURE() << "accepted " << c.text;
    } catch (const HostError& error) {
        EXPECT_THAT(error.what(), HasSubstr(c.error));
    }
}

// Options are accepted by label in any case or by whole index, and "4" and "1.5" are refused.
// Range ends are inclusive: "1" and "0" pass for [0, 1], while "1.01" fails. A number must be the
// whole text, so a trailing "x", a leading space, "nan" and "1e40" (past float range) are all
// refused as not numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterValue,
    ::testing::Values(ValueCase{"Palette", "Gold", 2, nullptr}, ValueCase{"Palette", "gold", 2, nullptr},
                      ValueCase{"Palette", "3", 3, nullptr}, ValueCase{"Palette", "0", 0, nullptr},
                      ValueCase{"Palette", "Teal", 0, "choose one of: Purple, Pink, Gold, Cyan"},
                      ValueCase{"Palette", "4", 0, "option index 4 does not exist"},
                      ValueCase{"Palette", "1.5", 0, "option index 1.5 does not exist"},
                      ValueCase{"Body_Tint", "0.3", 0.3f, nullptr}, ValueCase{"Body_Tint", "1", 1, nullptr},
                      ValueCase{"Body_Tint", "0", 0, nullptr}, ValueCase{"Spin", "-1.5", -1.5f, nullptr},
                      ValueCase{"Body_Tint", "1.01", 0, "outside its range [0, 1]"},
                      ValueCase{"Spin", "-3", 0, "outside its range [-2, 2]"},
                      ValueCase{"Body_Tint", "abc", 0, "'abc' is not a number"},
                      ValueCase{"Body_Tint", "0.3x", 0, "is not a number"},
                      ValueCase{"Body_Tint", " 0.3", 0, "is not a number"},
                      ValueCase{"Body_Tint", "nan", 0, "is not a number"},
                      ValueCase{"Body_Tint", "1e40", 0, "is not a number"},
                      ValueCase{"Glow", "on", 1, nullptr}, ValueCase{"Glow", "False", 0, nullptr},
                      ValueCase{"Glow", "maybe", 0, "not a switch value"}));

// The text formatValue writes is the text parseValue reads back to the very
// same value: a look written as --param lines renders as it was shown.
TEST(ParameterTable, FormattedValuesReadBackAsTheSameValue) {
    // The float in each case must format to exactly its text and parse back to exactly the same
    // float. The texts are as short as reading back allows: 0.1f prints as "0.1", 1/3 needs nine
    // digits, and 2e-7 takes exponent form.
    const ParameterTable table = makeTable();
    struct Case {
        const char* name;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {"Palette", 2, "Gold"},       {"Palette", 0, "Purple"},      {"Glow", 1, "true"},
        {"Glow", 0, "false"},         {"Body_Tint", 0.25f, "0.25"},  {"Body_Tint", 0.1f, "0.1"},
        {"Body_Tint", 1.0f / 3.0f, "0.33333334"},                     // as many digits as a float needs
        {"Spin", -1.5f, "-1.5"},      {"Spin", 2e-7f, "2e-07"},      {"Body_Tint", 0.076f, "0.076"},
    };
    for (const Case& c : cases) {
        const ParameterInfo& p = table.find(c.name);
        const std::string text = ParameterTable::formatValue(p, c.value);
        EXPECT_EQ(text, c.text) << c.name << " " << c.value;
        EXPECT_EQ(ParameterTable::parseValue(p, text), c.value) << c.name << " " << text;
    }
    // An index past the labels formats as its bare number. It is not read back, because parseValue
    // refuses indexes past the options, as the "4" case above shows.
    EXPECT_EQ(ParameterTable::formatValue(table.find("Palette"), 7), "7") << "an index past the labels";
}

}  // namespace
}  // namespace orin::host::testing
