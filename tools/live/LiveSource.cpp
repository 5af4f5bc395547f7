#include "tools/live/LiveSource.h"

#include "tools/footage/CameraList.h"
#include "tools/footage/CameraSource.h"
#include "tools/live/LiveClock.h"

namespace orin::live {
namespace {

using footage::Pacing;
using footage::TimedPlayback;

// Frames ready ahead of the GL thread: a few for footage; for a camera its
// newest picture matters, not a backlog; the performer following the clock
// is drawn one picture at a time, at the latest time asked for.
constexpr std::size_t kFootageDepth = 4;
constexpr std::size_t kCameraDepth = 2;
constexpr std::size_t kSteppedPerformerDepth = 2;
constexpr std::size_t kClockPerformerDepth = 1;

}  // namespace

std::unique_ptr<TimedPlayback> openLiveSource(const LiveOptions& options, std::uint32_t width, std::uint32_t height,
                                              bool exact) {
    if (!options.camera.empty()) {
        const media::CameraMode mode{options.cameraWidth, options.cameraHeight, options.cameraFps};
        const std::string device = footage::cameraDevice(
            options.camera, options.camera.find('/') == std::string::npos ? footage::listCameras()
                                                                          : std::vector<footage::CameraInfo>());
        return std::make_unique<TimedPlayback>(footage::openCameraSource(device, mode), Pacing::Newest, kCameraDepth);
    }
    footage::FootageRequest request;
    request.input = options.input;
    request.demo = options.demo;
    request.width = width;
    request.height = height;
    request.loopVideo = true;
    request.maxPictureBytes = options.maxPictureBytes;
    if (options.input.empty()) {
        // Drawing the performer (tens of milliseconds at 960x540) overlaps
        // the GL thread's frame. At a fixed step the worker draws the
        // frames of the coming steps; following the clock, the next frame's
        // time is not known, and each frame shows the newest picture (a
        // frame behind, which nobody can see in a synthetic figure).
        request.fps = LiveClock::kFixedStepsPerSecond;
        request.performerFollowsHost = !exact;
        return std::make_unique<TimedPlayback>(footage::openFrameSource(request),
                                               exact ? Pacing::EveryFrame : Pacing::Newest,
                                               exact ? kSteppedPerformerDepth : kClockPerformerDepth);
    }
    request.fps = kStillsPerSecond;
    return std::make_unique<TimedPlayback>(footage::openFrameSource(request),
                                           exact ? Pacing::EveryFrame : Pacing::FollowClock, kFootageDepth);
}

}  // namespace orin::live
