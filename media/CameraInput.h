// Cameras through FFmpeg's device layer (libavdevice): V4L2 on Linux. Kept
// apart from the video reader's library, so that programs that only read
// files do not load the device layer and everything it links.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/VideoReader.h"

namespace orin::media {

// What to ask of a camera; 0: what it gives by itself.
struct CameraMode {
    std::uint32_t width = 0, height = 0;
    std::uint32_t framesPerSecond = 0;
};

// Opens the capture device (e.g. /dev/video0) at the mode asked, else its
// own size and rate (a driver may give a near mode instead: see the
// reader's size). Frames come as the camera delivers them: read() waits
// for the next one. Throws MediaError naming the device and the cause.
std::unique_ptr<VideoReader> openCamera(const std::string& device, const CameraMode& mode = {});

}  // namespace orin::media
