// Cameras through FFmpeg's device layer (libavdevice): V4L2 on Linux. Kept
// apart from the video reader's library, so that programs that only read
// files do not load the device layer and everything it links.
#pragma once

#include <memory>
#include <string>

#include "media/VideoReader.h"

namespace orin::media {

// Opens the capture device (e.g. /dev/video0) at its own size and rate.
// Frames come as the camera delivers them: read() waits for the next one.
// Throws MediaError naming the device and the cause.
std::unique_ptr<VideoReader> openCamera(const std::string& device);

}  // namespace orin::media
