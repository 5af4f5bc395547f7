// PNG files <-> Image through libpng. Files hold straight (not premultiplied)
// RGBA, top row first, like Image.
#pragma once

#include <cstdint>
#include <string>

#include "media/Image.h"
#include "media/PictureLimit.h"

namespace orin::media {

struct PngInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    bool rgba = false;        // colour type RGB + alpha
    bool hasAlpha = false;    // an alpha channel or a tRNS chunk
    std::string colourType;   // e.g. "RGBA", "RGB", "grey", "palette"
};

// Reads only the header. Throws MediaError when the file cannot be opened, is
// not a PNG or declares more than kMaxImageSide pixels a side.
PngInfo readPngInfo(const std::string& path);

// Reads a PNG of any colour type and bit depth into a straight-alpha RGBA8
// Image: grey and palette are expanded, transparency chunks become alpha,
// 16 bits are rounded to 8 and pictures without alpha come out opaque.
// Throws MediaError naming the file and the cause for files that cannot be
// opened, are not PNG, are damaged or truncated, or declare a size of 0,
// more than kMaxImageSide a side or more than `maxBytes` decoded (checked
// from the header, before anything is decoded or allocated).
Image readPng(const std::string& path, std::uint64_t maxBytes = kDefaultMaxPictureBytes);

// Writes straight RGBA8; a premultiplied Image is converted first. Throws
// MediaError when the file cannot be written.
void writePng(const std::string& path, const Image& image);

}  // namespace orin::media
