// The arithmetic behind orin-bench's figures, kept apart from GL so that it
// can be tested on its own: when a module's frame time has settled after its
// first frames, the median that stands for a row, and how two modules
// measured in alternating blocks compare.
#pragma once

#include <cstddef>
#include <vector>

namespace orin::bench {

// A module's first frames are slower than the rest: shaders are compiled,
// targets allocated, caches filled. Its frame time has settled once the last
// kSettledRun frames are none of them more than kSettleGain faster than the
// fastest frame before them, and at least `minimum` frames have been
// rendered. A slow outlier (another process taking the CPUs) does not hold
// the warm-up back; a frame that is markedly faster than all before it does.
constexpr std::size_t kSettledRun = 2;
constexpr double kSettleGain = 0.05;
bool frameTimeSettled(const std::vector<double>& frameMs, std::size_t minimum);

// The middle value (the mean of the middle two for an even count); 0 for
// none. A frame disturbed by another process moves it far less than a mean.
double median(std::vector<double> values);

// Two modules measured against each other render in alternating blocks,
// block k of one right next to block k of the other. Which goes first
// changes from one pair of blocks to the next, so that a load that rises or
// falls steadily during the run weighs on both alike.
bool firstModuleLeads(std::size_t alternation);

// Each module's median over all its frames, and the ratio first / second:
// the median of the pairs' ratios (each the ratio of the two blocks'
// medians), so that a pair disturbed by a change in the machine's load
// moves it little. Pairs where either block is empty are left out.
struct AlternationSummary {
    double firstMedian = 0.0;
    double secondMedian = 0.0;
    std::vector<double> pairRatios;
    double ratio = 0.0;  // 0 when there is no complete pair
};
AlternationSummary summarizeAlternations(const std::vector<std::vector<double>>& firstBlocks,
                                         const std::vector<std::vector<double>>& secondBlocks);

}  // namespace orin::bench
