// JPEG files -> Image through libjpeg (Debian's libjpeg-turbo).
#pragma once

#include <string>

#include "media/Image.h"
#include "media/PictureLimit.h"

namespace orin::media {

// Reads a baseline or progressive JPEG (colour, grey or CMYK) into an
// opaque straight-alpha RGBA8 Image, top row first. Throws MediaError
// naming the file and the cause for files that cannot be opened, are not
// JPEG, are damaged or end early (libjpeg would fill the rest with grey and
// only warn), or declare a size of 0, more than kMaxImageSide a side or more
// than `maxBytes` decoded (checked from the header, before decoding starts).
Image readJpeg(const std::string& path, std::uint64_t maxBytes = kDefaultMaxPictureBytes);

}  // namespace orin::media
