// Where rendered frames go: a folder of PNG files or one video file, each
// file written under a temporary name and renamed when complete
// (PendingFile.h), so that a name in the output only ever holds a whole
// file. Written on a worker thread behind the GL thread through
// BackgroundSink.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "media/FFmpegSupport.h"
#include "media/Image.h"

namespace orin::footage {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Frame `index` of the run, presented at `ticks` of the time base the
    // sink was opened with. Throws tools::ToolError or media::MediaError.
    virtual void write(std::size_t index, const media::Image& picture, std::int64_t ticks) = 0;
    // Completes the output, still under its temporary name. Throws
    // tools::ToolError or media::MediaError.
    virtual void finish() = 0;
    // Gives the completed output its final name, the last step: a run
    // stopped before it leaves no finished-looking file. Throws
    // tools::ToolError.
    virtual void commit() = 0;
    // "out/demo" or "out/look.mp4 (H.264)", for messages.
    virtual std::string description() const = 0;
    // Whether the frames written before a failure stay (a folder keeps
    // them, each whole) or the output is whole or nothing (a video file is
    // removed unless finished).
    virtual bool keepsFramesOnFailure() const = 0;
};

struct SinkSettings {
    std::string out;  // a folder, or a video file name (isVideoOutput)
    std::uint32_t width = 0, height = 0;
    std::size_t frameCount = 0;  // frames expected: the numbering width of PNG names
    AVRational timeBase{1, 30};
    AVRational frameRate{30, 1};
    media::Colour background{0, 0, 0};  // under the pictures of a video without alpha
};

// Whether `out` names a video file (.mp4, .mov, .mkv in any letter case)
// rather than a folder of PNG frames.
bool isVideoOutput(const std::string& out);

// Prepares the folder (made if missing, proven writable) or opens the
// encoder and the temporary file. Throws tools::ToolError or
// media::MediaError (a missing encoder, a size the codec refuses, a place
// that cannot be written).
std::unique_ptr<FrameSink> openFrameSink(const SinkSettings& settings);

// folder/frame_0000.png for frame 0 of `frameCount`: at least 4 digits, more
// when frameCount needs them.
std::string framePath(const std::string& folder, std::size_t frame, std::size_t frameCount);

}  // namespace orin::footage
