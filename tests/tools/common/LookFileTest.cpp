// Look files: what a person writes is read into the values the plugin
// receives, every mistake is refused with the file and line, and what
// orin-live saves reads back as the very same values.
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/EffectLikeParameters.h"
#include "support/TempFolder.h"
#include "tools/common/LookFile.h"

namespace orin::tools {
namespace {

using ::testing::HasSubstr;
using orin::testing::effectLikeParameters;
using orin::testing::TempFolder;

TEST(LookFile, WhatAPersonWritesIsRead) {
    const struct {
        const char* text;
        std::vector<LookValue> expected;
    } cases[] = {
        {"", {}},
        {"# only a comment\n\n   \n", {}},
        {"Palette = Gold\nSize = 0.1\n", {{0, 2.0f}, {1, 0.1f}}},
        // Display name with its space; registered name; no blanks; tabs.
        {"Body Tint = 0.3\n", {{2, 0.3f}}},
        {"Body_Tint=0.25", {{2, 0.25f}}},
        {"\tMask Source\t=\tLuma Key\t\n", {{3, 1.0f}}},
        // Options by label in any case, or by index; switches in words.
        {"Palette = cyan\nMask Source = 1\nFreeze = on\n", {{0, 3.0f}, {3, 1.0f}, {4, 1.0f}}},
        // A comment after a value; an option label with parentheses.
        {"Size = 0.05  # smaller flowers\nMask Source = Alpha (OrinAlpha)\n", {{1, 0.05f}, {3, 0.0f}}},
        // Windows line ends and a byte order mark from a Windows editor.
        {"\xEF\xBB\xBFPalette = Pink\r\nSize = 0.2\r\n", {{0, 1.0f}, {1, 0.2f}}},
    };
    for (const auto& c : cases) {
        const Look look = parseLook(c.text, effectLikeParameters(), "look.txt");
        ASSERT_EQ(look.size(), c.expected.size()) << c.text;
        for (std::size_t i = 0; i < look.size(); ++i) {
            EXPECT_EQ(look[i].index, c.expected[i].index) << c.text;
            EXPECT_EQ(look[i].value, c.expected[i].value) << c.text;
        }
    }
}

TEST(LookFile, MistakesAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Palette = Gold\nColour = Red\n", "look.txt:2: unknown parameter 'Colour'"},
        {"# loose forms are the command line's, not a file's\nbody tint = 0.3\n", "look.txt:2: unknown parameter"},
        {"\n\nPalette Gold\n", "look.txt:3: expected 'Name = value', got 'Palette Gold'"},
        {"= 0.3\n", "look.txt:1: no parameter name"},
        {"Size =\n", "look.txt:1: no value for 'Size' (it takes 0.02 to 0.2)"},
        {"Size = # forgot\n", "look.txt:1: no value for 'Size'"},
        {"Size = 0.3\n", "look.txt:1: parameter Size: 0.3 is outside its range [0.02, 0.2]"},
        {"Size = big\n", "look.txt:1: parameter Size: 'big' is not a number"},
        {"Size = 0.1 0.2\n", "look.txt:1: parameter Size: '0.1 0.2' is not a number"},
        {"Palette = Mauve\n", "look.txt:1: parameter Palette: unknown option 'Mauve'"},
        {"Palette = 4\n", "look.txt:1: parameter Palette: option index 4 does not exist"},
        {"Freeze = maybe\n", "look.txt:1: parameter Freeze: 'maybe' is not a switch value"},
        {"Caption = hello\n", "look.txt:1: parameter 'Caption' is a text"},
        {"Body Tint = 0.3\nSize = 0.1\nBody_Tint = 0.5\n",
         "look.txt:3: parameter 'Body_Tint' is already set on line 1"},
    };
    for (const auto& c : cases) {
        try {
            parseLook(c.text, effectLikeParameters(), "look.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const LookError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

TEST(LookFile, ASavedLookReadsBackAsTheSameValues) {
    const host::ParameterTable parameters = effectLikeParameters();
    // Values no short decimal holds exactly, and each kind's ends.
    const std::vector<float> values = {3.0f, 0.02f + 1.0f / 3.0f * 0.18f, 1.0f / 7.0f, 1.0f, 1.0f, 0.0f};
    const std::string text = formatLook(parameters, values, {"a look", "", "for a test"});
    EXPECT_THAT(text, HasSubstr("# a look\n#\n# for a test\n"));
    EXPECT_THAT(text, HasSubstr("Mask Source = Luma Key"));
    EXPECT_THAT(text, HasSubstr("# Purple, Pink, Gold, Cyan")) << "the labels beside an option, for editing";
    EXPECT_THAT(text, ::testing::Not(HasSubstr("Caption"))) << "a text parameter is no part of a look";

    TempFolder folder;
    const std::string path = folder / "saved.txt";
    std::ofstream(path, std::ios::binary) << text;
    const std::vector<float> read = lookValues(readLookFile(path, parameters), parameters);
    for (std::size_t i = 0; i + 1 < values.size(); ++i) EXPECT_EQ(read[i], values[i]) << parameters[i].name;

    // Parameters a look leaves out keep their defaults.
    const std::vector<float> partial = lookValues(parseLook("Size = 0.1\n", parameters, "x"), parameters);
    EXPECT_EQ(partial[0], 0.0f);
    EXPECT_EQ(partial[1], 0.1f);
    EXPECT_EQ(partial[2], 0.6f);

    try {
        readLookFile(folder / "missing.txt", parameters);
        ADD_FAILURE() << "a missing look was read";
    } catch (const LookError& error) {
        EXPECT_THAT(error.what(), HasSubstr("missing.txt: cannot open the look file"));
    }
}

TEST(LookFile, DroppedFilesAreToldApartByTheirName) {
    for (const char* look : {"a.txt", "show/dancer.look", "B.TXT", "x.Look"}) EXPECT_TRUE(isLookFileName(look)) << look;
    for (const char* other : {"clip.mp4", "still.png", "frames", "txt", "folder.txt/clip.mov", ".look/x"})
        EXPECT_FALSE(isLookFileName(other)) << other;
}

}  // namespace
}  // namespace orin::tools
