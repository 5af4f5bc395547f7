// The input frame sequence of orin-render: RGBA PNG files from a folder or a
// glob, sorted by name (byte order, so number frames with leading zeros) and
// looped when fewer than the frames to render.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Image.h"

namespace orin::render {

class InputFrames {
public:
    // A folder takes every *.png in it; anything else is a glob pattern (a
    // plain file name is a pattern matching itself). Reads every header now
    // and throws host::HostError for no matches, unreadable or non-RGBA
    // files, and files whose size differs from the first one.
    static InputFrames resolve(const std::string& spec);

    std::size_t count() const { return paths_.size(); }
    const std::vector<std::string>& paths() const { return paths_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // The picture for output frame `frame`, looping over the files.
    host::Image load(std::size_t frame) const;

private:
    std::vector<std::string> paths_;
    std::uint32_t width_ = 0, height_ = 0;
};

}  // namespace orin::render
