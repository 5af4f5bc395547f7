// Where orin-render's input pictures come from, each with its host time:
// the built-in performer, still pictures, or the frames of a video.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "media/FFmpegSupport.h"
#include "media/Image.h"
#include "tools/render/RenderOptions.h"

namespace orin::render {

struct SourceFrame {
    media::Image picture;
    // Presentation time: `ticks` of the source's time base, and in seconds
    // (the host time the frame is rendered at).
    std::int64_t ticks = 0;
    double seconds = 0.0;
};

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // The pictures' size.
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    // How many frames the run renders (for a video: as counted in the
    // file, at most --frames).
    virtual std::size_t frameCount() const = 0;
    // The unit of SourceFrame::ticks and the nominal frame rate.
    virtual AVRational timeBase() const = 0;
    virtual AVRational frameRate() const = 0;

    // The next frame; false after the last. Throws host::HostError or
    // media::MediaError.
    virtual bool next(SourceFrame& frame) = 0;
};

// The source the options ask for; the built-in performer is drawn at
// width x height. A single file is a still picture when its first bytes
// say PNG or JPEG, else a video; a folder or glob is a still sequence.
// Everything that can be checked before rendering is checked here. Throws
// host::HostError or media::MediaError.
std::unique_ptr<FrameSource> openFrameSource(const RenderOptions& options, std::uint32_t width,
                                             std::uint32_t height);

// Whether an input names a video file rather than still pictures: a single
// file that is neither PNG nor JPEG by its first bytes or its extension.
bool isVideoInput(const std::string& input);

// Frames per second as a rational (30 -> 30/1, 29.97 -> 2997/100).
AVRational rateOf(double framesPerSecond);

}  // namespace orin::render
