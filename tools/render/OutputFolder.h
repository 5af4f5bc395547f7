// Where orin-render writes its frames. Each frame goes to a hidden temporary
// name first and is renamed when complete, so a file named frame_NNNN.png is
// always a whole picture.
#pragma once

#include <cstddef>
#include <string>

#include "media/Image.h"

namespace orin::render {

class OutputFolder {
public:
    // Creates the folder (and parents) if missing and proves it writable by
    // writing and removing a probe file. Throws host::HostError.
    static OutputFolder prepare(const std::string& folder, std::size_t frameCount);

    // folder/frame_0000.png; at least 4 digits, more when frameCount needs.
    std::string framePath(std::size_t frame) const;
    // Writes straight RGBA (premultiplied images are converted). Throws
    // host::HostError or media::MediaError; the temporary file is removed on
    // failure.
    void writeFrame(std::size_t frame, const media::Image& image) const;

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    int digits_ = 4;
};

}  // namespace orin::render
