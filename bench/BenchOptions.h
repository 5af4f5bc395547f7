// Command line of orin-bench, parsed without touching GL or the modules.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orin::bench {

// A command line that cannot be understood; main prints it with a hint to
// --help and exits with status 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

struct FrameSize {
    std::uint32_t width = 0, height = 0;
};

struct ParameterAssignment {
    std::string name;
    std::string value;  // as text: setParameterFromText reads it
};

struct BenchOptions {
    std::uint32_t frames = 5;            // plugin frames measured per size
    std::uint32_t referenceFrames = 24;  // reference frames measured per size (at least `frames`)
    std::uint32_t warmup = 2;            // rendered first, at least, until the frame time settles
    std::vector<FrameSize> sizes = {{1280, 720}, {1920, 1080}};
    std::string pluginPath;     // empty: the Orin_Petalfall built in this tree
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
