// Where orin-render's rendered frames go: a folder of PNG files or one video
// file. A video file appears under its name only when complete: frames are
// encoded into a hidden temporary file that is renamed by finish(), and
// removed if the sink is destroyed before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "media/FFmpegSupport.h"
#include "media/Image.h"
#include "tools/render/RenderOptions.h"

namespace orin::render {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Frame `index` of the run, presented at `ticks` of the time base the
    // sink was opened with. Throws host::HostError or media::MediaError.
    virtual void write(std::size_t index, const media::Image& picture, std::int64_t ticks) = 0;
    // Completes the output. Throws host::HostError or media::MediaError.
    virtual void finish() = 0;
    // "out/demo" or "out/look.mp4 (H.264)", for messages.
    virtual std::string description() const = 0;
};

struct SinkSettings {
    std::string out;  // folder, or a video file name (isVideoOutputName)
    std::uint32_t width = 0, height = 0;
    std::size_t frameCount = 0;  // frames expected: numbering width of PNG names
    AVRational timeBase{1, 30};
    AVRational frameRate{30, 1};
    Colour background{0, 0, 0};
};

// Prepares the folder or opens the encoder and the temporary file; throws
// host::HostError or media::MediaError (a missing encoder, a size the codec
// refuses, a place that cannot be written).
std::unique_ptr<FrameSink> openFrameSink(const SinkSettings& settings);

}  // namespace orin::render
