/*
 * Finds the video capture devices among the "videoN" nodes of a folder and describes what they can
 * capture. listCameras opens each node in number order, asks the driver through V4L2 ioctls
 * whether it captures video, and for each capture node walks every pixel format, then every frame
 * size of that format, then every frame interval of that size. Sizes shared by several formats are
 * merged into one entry, each rate listed once. describeCameras turns that list into text for a
 * person. cameraDevice takes the same list to turn a name typed by a person into a node path.
 */
#include "tools/footage/CameraList.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/common/ToolError.h"

namespace orin::footage {
namespace {

// Repeats the ioctl while a signal interrupts it (EINTR). Every enumeration loop below ends at the
// first nonzero status, so an interrupted call would otherwise cut a listing short.
int control(int device, unsigned long request, void* argument) {
    int status = 0;
    do status = ioctl(device, request, argument);
    while (status < 0 && errno == EINTR);
    return status;
}

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string lowerCase(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The rates of one size of one pixel format: each discrete interval, or
// the ends of a range.
std::vector<double> frameRates(int device, std::uint32_t format, std::uint32_t width, std::uint32_t height) {
    std::vector<double> rates;
    v4l2_frmivalenum interval{};
    interval.pixel_format = format;
    interval.width = width;
    interval.height = height;
    for (interval.index = 0; control(device, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            // V4L2 gives a frame interval in seconds as a fraction, so the rate is its inverse:
            // 1/30 s gives 30 fps. A zero numerator is skipped rather than divided by.
            if (interval.discrete.numerator) rates.push_back(double(interval.discrete.denominator) /
                                                             interval.discrete.numerator);
            continue;
        }
        // A range: its fastest and slowest rates.
        for (const v4l2_fract& ends : {interval.stepwise.min, interval.stepwise.max})
            if (ends.numerator) rates.push_back(double(ends.denominator) / ends.numerator);
        // A range is reported as one entry, so asking for the next index is not needed.
        break;
    }
    return rates;
}

// Merges by width and height, so a size offered in several pixel formats appears once. Rates
// within 1e-3 count as the same. For example, 640x480 at 30 and 15 in one format and at 30 and 60
// in another gives one 640x480 entry with 30, 15 and 60.
void addSize(std::vector<CameraSize>& sizes, std::uint32_t width, std::uint32_t height,
             const std::vector<double>& rates) {
    auto same = std::find_if(sizes.begin(), sizes.end(),
                             [&](const CameraSize& size) { return size.width == width && size.height == height; });
    if (same == sizes.end()) {
        sizes.push_back({width, height, {}});
        // The iterator from find_if is end() and push_back may reallocate, so it is set again to
        // the new last element.
        same = sizes.end() - 1;
    }
    for (double rate : rates)
        if (std::none_of(same->framesPerSecond.begin(), same->framesPerSecond.end(),
                         [&](double known) { return std::abs(known - rate) < 1e-3; }))
            same->framesPerSecond.push_back(rate);
}

// Every size of every pixel format the device captures.
std::vector<CameraSize> captureSizes(int device) {
    std::vector<CameraSize> sizes;
    v4l2_fmtdesc format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (format.index = 0; control(device, VIDIOC_ENUM_FMT, &format) == 0; ++format.index) {
        v4l2_frmsizeenum size{};
        size.pixel_format = format.pixelformat;
        for (size.index = 0; control(device, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                addSize(sizes, size.discrete.width, size.discrete.height,
                        frameRates(device, format.pixelformat, size.discrete.width, size.discrete.height));
                continue;
            }
            // A range of sizes: its smallest and largest.
            addSize(sizes, size.stepwise.min_width, size.stepwise.min_height,
                    frameRates(device, format.pixelformat, size.stepwise.min_width, size.stepwise.min_height));
            addSize(sizes, size.stepwise.max_width, size.stepwise.max_height,
                    frameRates(device, format.pixelformat, size.stepwise.max_width, size.stepwise.max_height));
            // As with rates, a stepwise or continuous range of sizes is one entry, and only its
            // two ends are listed.
            break;
        }
    }
    // Reverse iterators sort each list of rates fastest first.
    for (CameraSize& size : sizes) std::sort(size.framesPerSecond.rbegin(), size.framesPerSecond.rend());
    // Sorts by pixel count, smallest first, then by width. The 64-bit product cannot overflow. For
    // example, 1280x720 (921600) comes before 1024x1024 (1048576), and 720x1280 comes before
    // 1280x720.
    std::sort(sizes.begin(), sizes.end(), [](const CameraSize& a, const CameraSize& b) {
        return std::uint64_t(a.width) * a.height < std::uint64_t(b.width) * b.height ||
               (std::uint64_t(a.width) * a.height == std::uint64_t(b.width) * b.height && a.width < b.width);
    });
    return sizes;
}

// The number after "video", or -1.
int videoNumber(const std::string& name) {
    // "video2" gives 2. "video", "video0a" and names without the prefix give -1. The bound stops
    // the number well before an int would overflow.
    if (name.rfind("video", 0) != 0 || name.size() == 5) return -1;
    int number = 0;
    for (std::size_t i = 5; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])) || number > 100000) return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// Three significant digits, trailing zeros dropped: 30 gives "30", 7.5 gives "7.5", 59.94 gives
// "59.9".
std::string rateText(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", rate);
    return text;
}

}  // namespace

std::vector<CameraInfo> listCameras(const std::string& folder) {
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code error;
    // An error code instead of an exception: a folder that is missing or unreadable yields no
    // cameras, and a failure partway stops the walk with what was found.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const int number = videoNumber(entry->path().filename().string());
        if (number >= 0) nodes.emplace_back(number, entry->path().string());
    }
    // Sorts by number, not by name, so video2 comes before video10.
    std::sort(nodes.begin(), nodes.end());
    std::vector<CameraInfo> cameras;
    for (const auto& node : nodes) {
        CameraInfo camera;
        camera.path = node.second;
        // O_NONBLOCK keeps the open from waiting on the device. A node that cannot be opened is
        // still listed, with no name and no sizes.
        const int device = open(camera.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (device < 0) {
            cameras.push_back(camera);
            continue;
        }
        v4l2_capability capability{};
        if (control(device, VIDIOC_QUERYCAP, &capability) == 0) {
            // With V4L2_CAP_DEVICE_CAPS set, device_caps describes this node alone rather than the
            // whole device behind it.
            const std::uint32_t caps =
                capability.capabilities & V4L2_CAP_DEVICE_CAPS ? capability.device_caps : capability.capabilities;
            // Metadata and output nodes of the same camera are left out.
            if (caps & V4L2_CAP_VIDEO_CAPTURE) {
                camera.name = reinterpret_cast<const char*>(capability.card);
                camera.sizes = captureSizes(device);
                cameras.push_back(camera);
            }
        }
        close(device);
    }
    return cameras;
}

std::string describeCameras(const std::vector<CameraInfo>& cameras) {
    if (cameras.empty()) return "no cameras (no /dev/video* device that captures video)\n";
    std::string text;
    for (const CameraInfo& camera : cameras) {
        // An empty name is shown as a node that could not be opened.
        text += camera.path + "  " + (camera.name.empty() ? "(cannot be opened: busy, or no permission)"
                                                          : "\"" + camera.name + "\"") + "\n";
        for (const CameraSize& size : camera.sizes) {
            std::string rates;
            for (double rate : size.framesPerSecond) rates += (rates.empty() ? "" : ", ") + rateText(rate);
            text += "    " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                    (rates.empty() ? "" : "  " + rates + " fps") + "\n";
        }
    }
    return text;
}

std::string cameraDevice(const std::string& nameOrPath, const std::vector<CameraInfo>& cameras) {
    // Anything containing '/' is taken as a path as it is, without looking it up.
    if (nameOrPath.find('/') != std::string::npos) return nameOrPath;
    // An exact match, ignoring case, wins before any partial match. For example, "webcam" picks
    // the camera named "Webcam" even when "USB Webcam" also contains it.
    const std::string wanted = lowerCase(nameOrPath);
    for (const CameraInfo& camera : cameras)
        if (!camera.name.empty() && lowerCase(camera.name) == wanted) return camera.path;
    std::vector<const CameraInfo*> holding;
    for (const CameraInfo& camera : cameras)
        if (!camera.name.empty() && lowerCase(camera.name).find(wanted) != std::string::npos)
            holding.push_back(&camera);
    // Otherwise a part of a name must pick out exactly one camera.
    if (holding.size() == 1) return holding.front()->path;
    std::string names;
    for (const CameraInfo& camera : cameras)
        if (!camera.name.empty()) names += (names.empty() ? "" : ", ") + ("\"" + camera.name + "\"");
    if (holding.size() > 1) throw tools::ToolError("camera '" + nameOrPath + "' names several cameras: " + names);
    // When no camera has a name, the message says none were found instead of listing names.
    throw tools::ToolError("no camera named '" + nameOrPath + "'" +
                           (names.empty() ? std::string(": none found") : "; the cameras are " + names) +
                           " (see --camera-list)");
}

}  // namespace orin::footage
