// Still pictures: PNG (every colour type and bit depth, through libpng) and
// JPEG (through libjpeg), told apart by their first bytes rather than their
// names.
#pragma once

#include <string>

#include "media/Image.h"
#include "media/PictureLimit.h"

namespace orin::media {

enum class StillKind { None, Png, Jpeg };

// What the file's signature says it is; None for anything else, including
// a file that cannot be read.
StillKind stillKindOf(const std::string& path);

// The picture as premultiplied RGBA8, opaque where the file has no alpha.
// Throws MediaError naming the file and the cause; a picture larger than
// `maxBytes` decoded is refused from its header, before decoding.
Image readStillImage(const std::string& path, std::uint64_t maxBytes = kDefaultMaxPictureBytes);

}  // namespace orin::media
