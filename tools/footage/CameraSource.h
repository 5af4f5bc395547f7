// A camera as a frame source: its pictures as it delivers them, timed from
// its first, through FFmpeg's device layer (media/CameraInput.h). In a
// library of its own, as the device layer is in media, so that tools that
// read no camera do not load it.
#pragma once

#include <memory>
#include <string>

#include "media/CameraInput.h"
#include "tools/footage/FrameSource.h"

namespace orin::footage {

// Opens the capture device (e.g. /dev/video0) at the mode asked, else its
// own size and rate; it never ends (next() waits for the camera's next
// picture). Throws media::MediaError naming the device and the cause.
std::unique_ptr<FrameSource> openCameraSource(const std::string& device, const media::CameraMode& mode = {});

}  // namespace orin::footage
