// How far apart two builds' pictures of the same frames are: orin-bench
// --against renders both modules on the same inputs at the same host times
// and compares their read-back bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace orin::bench {

struct PictureDifference {
    std::uint64_t frames = 0;          // pictures compared
    std::uint64_t differentFrames = 0;  // of which not byte for byte the same
    std::uint64_t channels = 0;        // channel values compared
    std::uint64_t differing = 0;       // of which not equal
    int largest = 0;                   // largest difference of one channel, in steps of 1/255

    // Adds one pair of pictures of the same frame (RGBA8 bytes). Pictures
    // of different sizes count as a different frame whose every channel
    // differs by 255.
    void add(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
    bool identical() const { return differentFrames == 0; }
};

}  // namespace orin::bench
