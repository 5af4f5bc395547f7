// Command line of orin-live, parsed into LiveOptions without touching
// files, the window system, GL or the plugin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/DemoPerformer.h"
#include "media/PictureLimit.h"
#include "tools/common/ParameterAssignment.h"
#include "tools/common/ToolError.h"

namespace orin::live {

using tools::UsageError;

struct LiveOptions {
    std::string input;                              // a video file or still pictures (file, folder, glob)
    std::string camera;                             // a capture device (/dev/video0) or a camera's name
    std::uint32_t cameraWidth = 0, cameraHeight = 0;  // --camera-size; 0: the camera's own
    std::uint32_t cameraFps = 0;                      // --camera-fps; 0: the camera's own
    bool cameraList = false;                          // --camera-list: print the cameras and exit
    media::DemoKind demo = media::DemoKind::Alpha;  // without input or camera
    std::vector<tools::ParameterAssignment> parameters;
    std::string look;  // a look file, applied before the --param values
    // OSC remote control: the UDP port (0: any free one), off without it.
    std::optional<std::uint16_t> oscPort;
    std::string oscHost = "127.0.0.1";  // the address it listens on
    std::uint32_t width = 960, height = 540;
    bool sizeGiven = false;  // without --size, the input's size
    std::string pluginPath;  // empty: the module built with the tool
    bool fullscreen = false;
    bool fixedStep = false;    // host time advances 1/30 s per frame
    bool wallClock = false;    // the effect on its own elapsed-time clock, not on the window's time
    bool panelShown = true;    // --no-panel starts with the panel hidden
    int outputDisplay = -1;    // --output-display: the picture alone, full screen on that display; -1: none
    std::uint32_t maxFps = 0;  // at most this many frames a second; 0: as many as the machine draws
    std::uint32_t frames = 0;  // quit after the effect has rendered this many frames; 0: run until quit
    std::string screenshot;    // PNG of the window written when quitting
    std::uint64_t maxPictureBytes = media::kDefaultMaxPictureBytes;  // --max-picture-mb
    bool help = false;
    bool version = false;
};

// Throws UsageError. Accepts "--flag value" and "--flag=value".
LiveOptions parseLiveOptions(const std::vector<std::string>& args);

std::string liveUsage();

}  // namespace orin::live
