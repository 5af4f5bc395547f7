// Still pictures as a sequence: PNG and JPEG pictures from a folder, a glob
// or one file, sorted by name (byte order, so number frames with leading
// zeros) and looped when fewer than the frames asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/Image.h"
#include "media/PictureLimit.h"

namespace orin::footage {

class StillSequence {
public:
    // A folder takes every *.png, *.jpg and *.jpeg in it; an existing file
    // is taken alone; anything else is a glob pattern. The first
    // `framesWanted` files (all when fewer) are decoded once now, so a damaged file is
    // found before anything is written. Throws tools::ToolError for no
    // matches and the first file whose size differs from the first one's,
    // media::MediaError for files that are not PNG or JPEG, cannot be read
    // or are larger than `maxBytes` decoded (media/PictureLimit.h).
    static StillSequence resolve(const std::string& input, std::size_t framesWanted = SIZE_MAX,
                                 std::uint64_t maxBytes = media::kDefaultMaxPictureBytes);

    std::size_t count() const { return paths_.size(); }
    const std::vector<std::string>& paths() const { return paths_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // The premultiplied picture for frame `frame`, looping over the files.
    media::Image load(std::size_t frame) const;

private:
    std::vector<std::string> paths_;
    std::uint32_t width_ = 0, height_ = 0;
    std::uint64_t maxBytes_ = media::kDefaultMaxPictureBytes;
};

}  // namespace orin::footage
