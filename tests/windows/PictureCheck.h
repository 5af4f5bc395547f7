// The picture side of the Windows host's frame checks: the input picture it
// feeds the plugin, and how far the plugin's output shows it.
#pragma once

#include <cstdint>
#include <string>

#include "media/Image.h"

namespace orin::winhost {

// An opaque picture whose brightness rises left to right and bottom to top,
// with a gentle wave on top, and is never dark: every part of it should
// show through the effect.
media::Image makeTestPicture(std::uint32_t width, std::uint32_t height);

struct PictureComparison {
    double coveredFraction;  // output pixels that are not transparent black
    // Pearson correlation of the mean luma of `block` x `block` squares of
    // the output and of the input. Averaging over squares lets the picture's
    // large shapes decide, not the petals and sparkles the effect adds.
    double blockLumaCorrelation;
    std::string describe() const;
};

// Both pictures top row first, of the same size.
PictureComparison comparePictures(const media::Image& output, const media::Image& input, std::uint32_t block);

// Writes a binary PPM (RGB, alpha dropped), to look at after a failure.
bool writePpm(const media::Image& image, const std::string& path);

}  // namespace orin::winhost
