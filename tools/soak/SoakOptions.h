// Command line of orin-soak, parsed into SoakOptions without touching GL or
// the plugin, so every form can be tested on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/ToolError.h"

namespace orin::soak {

using tools::UsageError;

struct SoakOptions {
    std::uint32_t frames = 2000;  // PROCESS_OPENGL calls, over all instances
    std::uint32_t seed = 1;
    std::string pluginPath;       // empty: the module built with the tool
    double sizeScale = 1.0;       // multiplies every viewport and input size
    double debrisShare = 0.1;     // share of calls with a debris material on
    double wideShare = 0.0;       // share of viewports that are wide strips (cheap fields)
    std::uint32_t show = 10;      // failures printed in detail
    std::uint32_t progress = 0;   // a progress line every N calls (0: none)
    std::uint32_t until = 0;      // stop after this call (0-based); 0: run all frames.
                                  // The plan stays the one for --frames, so
                                  // the calls up to there are the same.
    bool untilGiven = false;
    bool trace = false;           // one line per call: what the host sends
    bool wallClock = false;       // leave FX_DEMO_CLOCK alone (not repeatable)
    bool help = false;
    bool version = false;
};

// Bounds of the values accepted on the command line.
constexpr std::uint32_t kMaxSoakFrames = 100000000;
constexpr double kMinSizeScale = 0.25;
constexpr double kMaxSizeScale = 8.0;

// Throws UsageError. Accepts "--flag value" and "--flag=value".
SoakOptions parseSoakOptions(const std::vector<std::string>& args);

// The options that decide the plan, as a command line that repeats the run
// up to and including call `until`: "--frames 2000 --seed 1 --until 146 --trace".
std::string repeatArguments(const SoakOptions& options, std::uint64_t until);

std::string soakUsage();

}  // namespace orin::soak
