#include "media/CameraInput.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <mutex>

#include "media/MediaError.h"

namespace orin::media {

std::unique_ptr<VideoReader> openCamera(const std::string& device) {
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });
    const AVInputFormat* v4l2 = av_find_input_format("v4l2");
    if (!v4l2) throw MediaError("cannot open camera '" + device + "': this build of FFmpeg has no V4L2 input");
    return std::make_unique<VideoReader>(device, v4l2);
}

}  // namespace orin::media
