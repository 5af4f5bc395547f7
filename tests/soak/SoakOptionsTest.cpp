// orin-soak's command line: defaults, every option in both spellings, and
// the refusal of values it cannot use.
#include <gtest/gtest.h>

#include "tools/SoakOptions.h"

namespace orin::soak {
namespace {

// Takes the arguments by value so each test can pass a braced list straight to parseSoakOptions.
SoakOptions parse(std::vector<std::string> args) { return parseSoakOptions(args); }

// An empty argument list must yield every default checked below.
TEST(SoakOptionsTest, DefaultsRunTwoThousandFramesOfSeedOne) {
    const SoakOptions o = parse({});
    EXPECT_EQ(o.frames, 2000u);
    EXPECT_EQ(o.seed, 1u);
    EXPECT_EQ(o.pluginPath, "");
    EXPECT_EQ(o.sizeScale, 1.0);
    EXPECT_EQ(o.debrisShare, 0.1);
    EXPECT_EQ(o.wideShare, 0.0);
    EXPECT_EQ(o.show, 10u);
    EXPECT_EQ(o.progress, 0u);
    EXPECT_FALSE(o.trace);
    EXPECT_FALSE(o.wallClock);
    EXPECT_FALSE(o.help);
}

TEST(SoakOptionsTest, ReadsEveryOption) {
    // Mixes the separate-value and "=" spellings; the seed is 4294967295, the largest 32-bit
    // unsigned value, so the top of the range is checked.
    const SoakOptions o = parse({"--frames", "20000", "--seed=4294967295", "--plugin", "/x/Orin.so", "--size-scale",
                                 "0.5", "--debris-share=0.25", "--wide", "0.9", "--show", "3", "--progress=500",
                                 "--trace", "--wall-clock"});
    EXPECT_EQ(o.frames, 20000u);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.pluginPath, "/x/Orin.so");
    EXPECT_EQ(o.sizeScale, 0.5);
    EXPECT_EQ(o.debrisShare, 0.25);
    EXPECT_EQ(o.wideShare, 0.9);
    EXPECT_EQ(o.show, 3u);
    EXPECT_EQ(o.progress, 500u);
    EXPECT_TRUE(o.trace);
    EXPECT_TRUE(o.wallClock);
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"--help"}).help);
    // A seed of zero is accepted, whereas zero frames is refused below.
    EXPECT_EQ(parse({"--seed", "0"}).seed, 0u);
}

TEST(SoakOptionsTest, RefusesWhatItCannotUse) {
    // Every entry must throw SoakUsageError: frame counts that are zero, negative, in exponent
    // form, over the limit or missing; a seed one past the 32-bit range or not a number;
    // out-of-range or NaN scales and shares; an empty plugin path; a value on a flag that takes
    // none; a misspelled option; and a bare argument.
    const std::vector<std::vector<std::string>> bad = {
        {"--frames", "0"},          {"--frames", "-5"},      {"--frames", "1e3"},
        {"--frames", "100000001"},  {"--frames"},            {"--seed", "4294967296"},
        {"--seed", "x"},            {"--size-scale", "0.1"}, {"--size-scale", "9"},
        {"--size-scale", "nan"},    {"--wide", "1.5"},       {"--debris-share", "0.95"},
        {"--debris-share", "-0.1"}, {"--plugin="},           {"--trace=1"},
        {"--frams", "10"},          {"300"},                 {"--show", "many"},
    };
    for (const auto& args : bad) {
        // The arguments are joined into the failure message so a case that does not throw can be
        // identified.
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_THROW(parse(args), SoakUsageError) << line;
    }
}

// Checks only that each flag appears somewhere in the usage text, not how it is described.
TEST(SoakOptionsTest, UsageNamesEveryOption) {
    const std::string usage = soakUsage();
    for (const char* flag : {"--frames", "--seed", "--plugin", "--size-scale", "--debris-share", "--wide", "--show",
                             "--progress", "--trace", "--wall-clock", "--help"})
        EXPECT_NE(usage.find(flag), std::string::npos) << flag;
}

}  // namespace
}  // namespace orin::soak
