// orin-soak's command line: defaults, every option in both spellings, and
// the refusal of values it cannot use.
#include <gtest/gtest.h>

#include "tools/soak/SoakOptions.h"

namespace orin::soak {
namespace {

// Wraps parseSoakOptions so each test can pass a braced list of words; taking the vector by value
// lets those temporary lists bind.
SoakOptions parse(std::vector<std::string> args) { return parseSoakOptions(args); }

// Parsing no words at all must leave every field at its default; the floating-point defaults are
// compared exactly.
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
    EXPECT_FALSE(o.untilGiven);
    EXPECT_FALSE(o.trace);
    EXPECT_FALSE(o.wallClock);
    EXPECT_FALSE(o.help);
}

// Mixes the "--name value" and "--name=value" spellings in one command line, so both forms are
// shown to fill the same fields; 4294967295 is the largest 32-bit seed and must still be accepted.
TEST(SoakOptionsTest, ReadsEveryOption) {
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
    // untilGiven separates an explicit "--until=0" from the default; 299 is accepted because it
    // lies below the 300 frames asked for.
    const SoakOptions until = parse({"--frames", "300", "--until", "299"});
    EXPECT_TRUE(until.untilGiven);
    EXPECT_EQ(until.until, 299u);
    EXPECT_TRUE(parse({"--until=0"}).untilGiven);
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_EQ(parse({"--seed", "0"}).seed, 0u);
}

TEST(SoakOptionsTest, RefusesWhatItCannotUse) {
    // Every entry must throw UsageError; together with the accepted cases above, they pin the
    // boundaries: frames 0 and 100000001 fail, seed 4294967296 is one past 32 bits, an until equal
    // to the frame count (300 of 300, or 2000 against the default 2000) fails, flags such as
    // --trace take no "=value", an empty plugin path is refused, and so are a bare word and a
    // misspelt flag.
    const std::vector<std::vector<std::string>> bad = {
        {"--frames", "0"},          {"--frames", "-5"},      {"--frames", "1e3"},
        {"--frames", "100000001"},  {"--frames"},            {"--seed", "4294967296"},
        {"--seed", "x"},            {"--size-scale", "0.1"}, {"--size-scale", "9"},
        {"--size-scale", "nan"},    {"--wide", "1.5"},       {"--debris-share", "0.95"},
        {"--debris-share", "-0.1"}, {"--plugin="},           {"--trace=1"},
        {"--frames", "300", "--until", "300"}, {"--until", "2000"},
        {"--frams", "10"},          {"300"},                 {"--show", "many"},
    };
    for (const auto& args : bad) {
        // Joins the words with spaces so a failing case names itself in the test output.
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_THROW(parse(args), UsageError) << line;
    }
}

TEST(SoakOptionsTest, RepeatArgumentsKeepWhatDecidesThePlan) {
    // Only what shapes the run survives: --show is dropped, while --until with the given frame and
    // --trace are appended after the options that were kept.
    EXPECT_EQ(repeatArguments(parse({"--frames", "2000", "--seed", "3", "--show", "2"}), 146),
              "--frames 2000 --seed 3 --until 146 --trace");
    const SoakOptions o =
        parse({"--frames", "300", "--seed", "7", "--wide", "0.8", "--size-scale", "0.5", "--debris-share", "0.2",
               "--wall-clock", "--progress", "10"});
    const std::string line = repeatArguments(o, 12);
    // --progress is dropped but --wall-clock is kept; the shares are written at full round-trip
    // precision (0.2 as 0.20000000000000001), so reading them back yields the same double and the
    // equality checks below hold exactly.
    EXPECT_EQ(line, "--frames 300 --seed 7 --size-scale 0.5 --debris-share 0.20000000000000001 --wide "
                    "0.80000000000000004 --wall-clock --until 12 --trace");
    // Read back, it is the same plan.
    std::vector<std::string> args;
    std::string word;
    // Splits on spaces, with one extra space appended so the last word is flushed; runs of spaces
    // yield no empty words.
    for (char c : line + " ") {
        if (c == ' ') {
            if (!word.empty()) args.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    const SoakOptions again = parse(args);
    EXPECT_EQ(again.frames, o.frames);
    EXPECT_EQ(again.seed, o.seed);
    EXPECT_EQ(again.sizeScale, o.sizeScale);
    EXPECT_EQ(again.debrisShare, o.debrisShare);
    EXPECT_EQ(again.wideShare, o.wideShare);
    EXPECT_EQ(again.wallClock, o.wallClock);
    // The repeat line fixes until at the frame it was given (12) and always turns tracing on.
    EXPECT_EQ(again.until, 12u);
    EXPECT_TRUE(again.trace);
}

TEST(SoakOptionsTest, UsageNamesEveryOption) {
    // Each flag only has to appear somewhere in the usage text as a substring.
    const std::string usage = soakUsage();
    for (const char* flag : {"--frames", "--seed", "--plugin", "--size-scale", "--debris-share", "--wide", "--show",
                             "--progress", "--until", "--trace", "--wall-clock", "--help"})
        EXPECT_NE(usage.find(flag), std::string::npos) << flag;
}

}  // namespace
}  // namespace orin::soak
