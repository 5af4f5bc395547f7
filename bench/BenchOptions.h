// Command line of orin-bench, parsed without touching GL or the modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/ParameterAssignment.h"
#include "tools/common/ToolError.h"

namespace orin::bench {

using tools::ParameterAssignment;
using tools::UsageError;

struct FrameSize {
    std::uint32_t width = 0, height = 0;
};

struct BenchOptions {
    std::uint32_t frames = 5;            // plugin frames measured per size
    std::uint32_t referenceFrames = 24;  // reference frames measured per size (at least `frames`)
    std::uint32_t warmup = 2;            // rendered first, at least, until the frame time settles
    std::vector<FrameSize> sizes = {{1280, 720}, {1920, 1080}};
    std::string pluginPath;     // empty: the Orin_Petalfall built in this tree (tools/common/PluginPath.h)
    std::string referencePath;  // empty: the Orin_Passthrough built in this tree
    std::vector<ParameterAssignment> parameters;  // plugin only (with --against: both plugins)
    // --against: a second plugin module, or a build folder holding one,
    // measured against the plugin in alternating blocks in one run (no
    // reference module then).
    std::string againstPath;
    std::uint32_t alternations = 5;  // blocks per module and size with --against
    bool glCallDetail = false;  // per entry point, not just the total
    bool passTimes = false;     // the plugin's pass timer on: GPU ms per bracket
    bool help = false;
    bool version = false;
};

// Accepts "--flag value" and "--flag=value". Throws UsageError.
BenchOptions parseBenchOptions(const std::vector<std::string>& args);

// "1280x720,1920x1080" -> two sizes. Throws UsageError.
std::vector<FrameSize> parseSizes(const std::string& text);

std::string benchUsage();

// The module file --against names: PATH itself when it is a file; in a
// folder, <folder>/plugin/<fileName> (a build folder) or else
// <folder>/<fileName>. Throws UsageError when there is none.
std::string locatePluginModule(const std::string& path, const std::string& fileName);

}  // namespace orin::bench
