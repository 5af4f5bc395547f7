/*
 * Opens a V4L2 camera as a VideoReader. FFmpeg's device layer is registered once per process, and
 * the requested size and rate become device options, each passed only when it is set.
 */
#include "media/CameraInput.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <mutex>

#include "media/MediaError.h"

namespace orin::media {

std::unique_ptr<VideoReader> openCamera(const std::string& device, const CameraMode& mode) {
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });
    const AVInputFormat* v4l2 = av_find_input_format("v4l2");
    if (!v4l2) throw MediaError("cannot open camera '" + device + "': this build of FFmpeg has no V4L2 input");
    DeviceOptions options;
    // Size is requested only when both sides are non-zero, so a mode of 640x0 leaves the camera's
    // own size.
    if (mode.width && mode.height)
        options.emplace_back("video_size", std::to_string(mode.width) + "x" + std::to_string(mode.height));
    if (mode.framesPerSecond) options.emplace_back("framerate", std::to_string(mode.framesPerSecond));
    return std::make_unique<VideoReader>(device, v4l2, std::move(options));
}

}  // namespace orin::media
