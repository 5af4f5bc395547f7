// Footage made by the tests themselves: PNG files of every colour type and
// bit depth written with libpng, JPEG files written with libjpeg, and files
// damaged on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/Image.h"

namespace orin::testing {

// One PNG as libpng stores it: `samples` holds the file's own channel
// values (1, 2, 3 or 4 per pixel; 16-bit depths as values up to 65535; for
// palette files the indices), top row first.
struct PngPicture {
    std::uint32_t width = 0, height = 0;
    int colourType = 0;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    std::vector<std::uint32_t> samples;
    std::vector<std::uint8_t> paletteRgb;     // palette files: 3 bytes per entry
    std::vector<std::uint8_t> paletteAlpha;   // palette files: tRNS, one per entry
    std::vector<std::uint16_t> transparent;   // grey or RGB files: the tRNS colour
    bool interlaced = false;
};

void writePngPicture(const std::string& path, const PngPicture& picture);

// The premultiplied RGBA8 picture a correct reader makes of `picture`,
// computed from the samples with the PNG rules (16 bits scaled with
// rounding, bits below 8 replicated, tRNS as alpha, opaque otherwise).
media::Image expectedPicture(const PngPicture& picture);

// Writes an opaque picture as a JPEG at quality 100 without chroma
// subsampling; grey when `grey` (the red channel is used).
void writeJpeg(const std::string& path, const media::Image& picture, bool grey);

// A transparent black picture but for its first pixel, opaque with red
// `mark`: which file a frame came from, or went to, at a glance.
media::Image markedPicture(std::uint32_t width, std::uint32_t height, std::uint8_t mark);

// An opaque picture of noise, different for each `index`: video frames
// that no encoder makes small, so that each has a packet of some size.
media::Image busyPicture(std::uint32_t width, std::uint32_t height, int index);

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A PNG with valid checksums that declares width x height but holds the
// data of one pixel: for sizes libpng's writer would refuse to make.
void writePngWithDeclaredSize(const std::string& path, std::uint32_t width, std::uint32_t height);

}  // namespace orin::testing
