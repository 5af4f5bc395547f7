// Command line of orin-render, parsed into RenderOptions without touching
// files, GL or the plugin, so every form can be tested on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/DemoPerformer.h"
#include "media/Image.h"
#include "media/PictureLimit.h"
#include "tools/common/ParameterAssignment.h"
#include "tools/common/ToolError.h"

namespace orin::render {

using media::Colour;
using tools::ParameterAssignment;
using tools::parseParameterAssignment;
using tools::UsageError;

// How the input picture is padded inside its texture.
struct Padding {
    enum class Mode { None, PowerOfTwo, Texels } mode = Mode::None;
    std::uint32_t texels = 0;  // Mode::Texels: added to the right and top
};

struct RenderOptions {
    std::string pluginPath;  // empty: the module built with the tool
    // A folder for PNG frames, or a video file (.mp4, .mov, .mkv).
    std::string outDir;
    std::uint32_t frames = 30;
    bool framesGiven = false;  // without --frames a video input gives all its frames
    std::uint32_t width = 640, height = 360;
    bool sizeGiven = false;  // without --size, input frames set the size
    double fps = 30.0;
    bool fpsGiven = false;  // without --fps a video input keeps its own timing
    Colour background = {0, 0, 0};  // under the picture in outputs without alpha
    bool quiet = false;
    double bpm = 120.0;
    std::vector<ParameterAssignment> parameters;
    std::string look;   // a look file, applied before the --param values
    std::string input;  // still folder, glob or file, or a video file; empty: the demo performer
    media::DemoKind demo = media::DemoKind::Alpha;
    Padding padding;
    std::uint64_t maxPictureBytes = media::kDefaultMaxPictureBytes;  // --max-picture-mb
    bool strict = false;      // GL state/error issues fail the run
    bool keepGoing = false;   // damaged video frames are rendered as decoded and listed, not an error
    bool wallClock = false;   // the effect on its own elapsed-time clock, not on the frames' times
    bool listParameters = false;
    bool help = false;
    bool version = false;
};

// Throws UsageError. Accepts "--flag value" and "--flag=value".
RenderOptions parseRenderOptions(const std::vector<std::string>& args);

// "640x360" -> 640, 360. Throws UsageError unless both are integers in
// 1..16384.
void parseSize(const std::string& text, std::uint32_t& width, std::uint32_t& height);

// "#RRGGBB" or "RRGGBB" (hex digits, any case), or black, white or grey.
// Throws UsageError.
Colour parseColour(const std::string& text);

std::string renderUsage();

}  // namespace orin::render
