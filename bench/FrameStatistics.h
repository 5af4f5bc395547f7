// The arithmetic behind orin-bench's figures, kept apart from GL so that it
// can be tested on its own: when a module's frame time has settled after its
// first frames, and the median that stands for a row.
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

}  // namespace orin::bench
