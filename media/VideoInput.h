// A video stream opened for reading through FFmpeg's libraries: the demuxer
// of a file or of a capture device, and its best video stream. What the
// video reader and the whole-file check (VideoFileCheck.h) both start from.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "media/FFmpegSupport.h"

namespace orin::media {

struct VideoInput {
    ffmpeg::InputFormat format;
    int stream = -1;

    const AVStream& videoStream() const { return *format->streams[stream]; }
};

// Options for a capture device's demuxer, e.g. {"video_size", "1280x720"},
// {"framerate", "30"}.
using DeviceOptions = std::vector<std::pair<std::string, std::string>>;

// Opens `path` and finds its best video stream, whose picture size must be
// from 1 to kMaxImageSide a side. With `device`, a demuxer of FFmpeg's
// device layer (media/CameraInput.h), `path` names a capture device,
// opened with `options`.
// Throws MediaError naming the file or camera and the cause: missing,
// not a video, truncated before its index, no video stream, a size out of
// bounds. The demuxer logs into `log`, which must outlive the input.
VideoInput openVideoInput(const std::string& path, ffmpeg::LibraryLog& log, const AVInputFormat* device = nullptr,
                          const DeviceOptions& options = {});

}  // namespace orin::media
