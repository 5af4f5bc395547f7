// orin-bench's arithmetic: when a module's frame time counts as settled
// after its first frames, the median that stands for a row, and how two
// modules measured in alternating blocks compare.
#include <gtest/gtest.h>

#include <vector>

#include "bench/FrameStatistics.h"

namespace orin::bench {
namespace {

TEST(FrameTimeSettled, WaitsUntilTheFrameTimeStopsFalling) {
    struct Case {
        const char* what;
        std::vector<double> frameMs;
        std::size_t minimum;
        bool settled;
    };
    const Case cases[] = {
        {"no frames", {}, 0, false},
        {"too few to tell", {10, 10}, 0, false},
        {"flat from the start", {10, 10, 10}, 2, true},
        {"cold first frame, then flat", {40, 10, 10, 10}, 2, true},
        {"still falling", {40, 15, 12, 10}, 2, false},
        {"falling by less than 5 %", {15, 10, 9.6, 9.7}, 2, true},
        {"the last frame more than 5 % faster", {15, 10, 10, 9.4}, 2, false},
        {"a slow outlier does not hold it back", {15, 10, 10.1, 30}, 2, true},
        {"the minimum is honoured", {10, 10, 10, 10}, 5, false},
        {"the minimum reached", {10, 10, 10, 10, 10}, 5, true},
    };
    for (const Case& c : cases) EXPECT_EQ(frameTimeSettled(c.frameMs, c.minimum), c.settled) << c.what;
}

TEST(Median, MiddleValueOrMeanOfTheMiddleTwo) {
    struct Case {
        std::vector<double> values;
        double median;
    };
    const Case cases[] = {
        {{}, 0.0},
        {{7}, 7.0},
        {{3, 1, 2}, 2.0},
        {{4, 1, 3, 2}, 2.5},
        {{9.7, 9.6, 15.0, 9.8, 80.0}, 9.8},  // outliers move it little
        {{5, 5, 1, 5}, 5.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(median(c.values), c.median) << c.values.size() << " values";
}

// The ratio is the median of the pairs' ratios, so that a pair of blocks
// hit by a burst of load moves it little; each module's median is over all
// its frames.
TEST(Alternation, RatioIsTheMedianOfThePairsRatios) {
    struct Case {
        const char* what;
        std::vector<std::vector<double>> first, second;
        double firstMedian, secondMedian, ratio;
    };
    const Case cases[] = {
        {"no pairs", {}, {}, 0.0, 0.0, 0.0},
        {"one pair", {{8, 9, 10}}, {{10, 11, 12}}, 9.0, 11.0, 9.0 / 11.0},
        {"a disturbed pair moves it little",
         {{7, 7, 7}, {7, 7, 7}, {30, 30, 30}},
         {{10, 10, 10}, {10, 10, 10}, {10, 10, 10}},
         7.0, 10.0, 0.7},
        {"the load grows during the run",
         {{7}, {14}, {21}},
         {{10}, {20}, {30}},
         14.0, 20.0, 0.7},
        {"a pair with an empty block is left out", {{5}, {}}, {{10}, {1}}, 5.0, 5.5, 0.5},
    };
    for (const Case& c : cases) {
        const AlternationSummary s = summarizeAlternations(c.first, c.second);
        EXPECT_DOUBLE_EQ(s.firstMedian, c.firstMedian) << c.what;
        EXPECT_DOUBLE_EQ(s.secondMedian, c.secondMedian) << c.what;
        EXPECT_DOUBLE_EQ(s.ratio, c.ratio) << c.what;
    }
}

TEST(Alternation, TheModuleThatGoesFirstChangesEachTime) {
    EXPECT_TRUE(firstModuleLeads(0));
    EXPECT_FALSE(firstModuleLeads(1));
    EXPECT_TRUE(firstModuleLeads(2));
}

}  // namespace
}  // namespace orin::bench
