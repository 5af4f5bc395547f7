/*
 * Implements the arithmetic declared in FrameStatistics.h on plain vectors of milliseconds, with
 * no GL state. frameTimeSettled and median serve a single module's row, while
 * summarizeAlternations combines the per-block frame times of two modules, using median both for
 * each module's overall figure and for each block pair.
 */
#include "bench/FrameStatistics.h"

#include <algorithm>

namespace orin::bench {

bool frameTimeSettled(const std::vector<double>& frameMs, std::size_t minimum) {
    const std::size_t n = frameMs.size();
    if (n < std::max(minimum, kSettledRun + 1)) return false;
    const double fastestBefore = *std::min_element(frameMs.begin(), frameMs.end() - kSettledRun);
    return std::none_of(frameMs.end() - kSettledRun, frameMs.end(),
                        [&](double ms) { return ms < fastestBefore * (1.0 - kSettleGain); });
}

// Takes its argument by value because nth_element reorders it. For {4,1,3,2}, middle is 2 and
// upper is 3. nth_element leaves only smaller or equal values before it, so their maximum, 2, is
// the lower middle, giving 2.5.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    if (values.size() % 2 == 1) return values[middle];
    const double upper = values[middle];
    const double lower = *std::max_element(values.begin(), values.begin() + middle);
    return (lower + upper) / 2.0;
}

// Blocks 0, 2, 4 … start with the first module; odd blocks start with the second.
bool firstModuleLeads(std::size_t alternation) { return alternation % 2 == 0; }

// Pairs go up to the shorter list. A pair is skipped when its first block is empty or its second
// block's median is not positive, which also covers an empty second block (median 0). With no pair
// left, ratio is the median of nothing: 0.
AlternationSummary summarizeAlternations(const std::vector<std::vector<double>>& firstBlocks,
                                         const std::vector<std::vector<double>>& secondBlocks) {
    AlternationSummary summary;
    std::vector<double> first, second;
    for (const std::vector<double>& block : firstBlocks) first.insert(first.end(), block.begin(), block.end());
    for (const std::vector<double>& block : secondBlocks) second.insert(second.end(), block.begin(), block.end());
    summary.firstMedian = median(first);
    summary.secondMedian = median(second);
    for (std::size_t k = 0; k < std::min(firstBlocks.size(), secondBlocks.size()); ++k) {
        const double denominator = median(secondBlocks[k]);
        if (firstBlocks[k].empty() || !(denominator > 0.0)) continue;
        summary.pairRatios.push_back(median(firstBlocks[k]) / denominator);
    }
    summary.ratio = median(summary.pairRatios);
    return summary;
}

}  // namespace orin::bench
