// PNG files <-> Image through libpng. Files hold straight (not premultiplied)
// RGBA, top row first, like Image.
#pragma once

#include <cstdint>
#include <string>

#include "host/Image.h"

namespace orin::host {

struct PngInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    bool rgba = false;        // colour type RGB + alpha
    std::string colourType;   // e.g. "RGBA", "RGB", "grey", "palette"
};

// Reads only the header. Throws HostError when the file cannot be opened or
// is not a PNG.
PngInfo readPngInfo(const std::string& path);

// Reads an RGBA PNG (8 or 16 bits per channel; 16 is reduced to 8) into a
// straight-alpha Image. Throws HostError for unreadable files and for any
// colour type other than RGBA, naming the file and what it holds.
Image readPng(const std::string& path);

// Writes straight RGBA8; a premultiplied Image is converted first. Throws
// HostError when the file cannot be written.
void writePng(const std::string& path, const Image& image);

}  // namespace orin::host
