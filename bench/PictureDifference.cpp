/*
 * Adds one pair of RGBA8 pictures to the running counts: equal-size pictures are compared byte by
 * byte, so bytes 10 and 13 add one differing channel and raise largest to at least 3.
 */
#include "bench/PictureDifference.h"

#include <algorithm>
#include <cstdlib>

namespace orin::bench {

void PictureDifference::add(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    ++frames;
    if (a.size() != b.size()) {
        ++differentFrames;
        channels += std::max(a.size(), b.size());
        differing += std::max(a.size(), b.size());
        largest = 255;
        return;
    }
    std::uint64_t differingHere = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        if (d == 0) continue;
        ++differingHere;
        largest = std::max(largest, d);
    }
    channels += a.size();
    differing += differingHere;
    if (differingHere) ++differentFrames;
}

}  // namespace orin::bench
