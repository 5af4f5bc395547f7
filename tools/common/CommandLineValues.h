// Number and size values given on the command lines of our tools
// (orin-render, orin-bench). Each answers false for text it does not accept;
// the tool words its own message.
#pragma once

#include <cstdint>
#include <string>

#include "media/Image.h"

namespace orin::tools {

// Largest width or height a tool accepts for a picture.
constexpr std::uint32_t kMaxFrameSide = media::kMaxImageSide;

// Decimal digits only, at most `limit`.
bool parseWholeNumber(const std::string& text, std::uint32_t limit, std::uint32_t& out);

// "WIDTHxHEIGHT" (x or X), each from 1 to kMaxFrameSide.
bool parseFrameSize(const std::string& text, std::uint32_t& width, std::uint32_t& height);

// The most --max-picture-mb takes: a picture of kMaxFrameSide a side, larger
// than which the side limit refuses it anyway.
constexpr std::uint32_t kMaxPictureMiB = 1024;

// --max-picture-mb N: the largest decoded size of a still picture the tool
// reads, N MiB from 1 to kMaxPictureMiB, into `bytes`. Throws UsageError.
void parsePictureLimit(const std::string& text, std::uint64_t& bytes);

}  // namespace orin::tools
