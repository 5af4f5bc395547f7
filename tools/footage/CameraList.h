// The cameras of this machine as V4L2 describes them (the kernel's video
// capture interface, which FFmpeg's camera input reads too): each device
// node that captures video, its name, and the picture sizes and frame
// rates it offers. For orin-live's --camera-list, and to find a camera by
// its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orin::footage {

struct CameraSize {
    std::uint32_t width = 0, height = 0;
    std::vector<double> framesPerSecond;  // highest first; empty when the driver names none
};

struct CameraInfo {
    std::string path;  // /dev/video0
    std::string name;  // "Integrated Camera: Integrated C"
    std::vector<CameraSize> sizes;  // smallest first, every pixel format's together
};

// The capture devices among `folder`'s video* nodes, by number. A node
// that cannot be opened (busy, no permission) is listed with what can be
// said: its name empty, no sizes.
std::vector<CameraInfo> listCameras(const std::string& folder = "/dev");

// The list as printed: per camera its path and name, then a line per size
// with its rates ("    1280x720  30, 15 fps").
std::string describeCameras(const std::vector<CameraInfo>& cameras);

// The device a --camera value names: a path (anything with a '/') as it
// is; otherwise the camera whose name is that, ignoring case, else the one
// camera whose name holds it. Throws tools::ToolError naming the cameras
// there are when none or several match.
std::string cameraDevice(const std::string& nameOrPath, const std::vector<CameraInfo>& cameras);

}  // namespace orin::footage
