// The flag loop our tools share: "--flag value", "--flag=value" and switches
// without a value. Each tool keeps its own tables; a mistake is a
// tools::UsageError, which the tool prints under its own name.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/ToolError.h"
#include "tools/common/ToolVersion.h"

namespace orin::tools {

using FlagHandlers = std::map<std::string, std::function<void(const std::string&)>>;
using SwitchHandlers = std::map<std::string, std::function<void()>>;

// A switch handler that sets `flag`.
inline std::function<void()> turnOn(bool& flag) {
    return [&flag] { flag = true; };
}

// The start of a tool's main: parses argv[1..] into `options` with `parse`.
// A UsageError is printed as "<tool>: <message> (see --help)" and gives
// exit status 2; with `options.help` set, `usage()` is printed and gives 0,
// with `options.version` the tool's version line; otherwise nothing is
// printed and the run goes on (nullopt).
template <typename Options, typename Parse, typename Usage>
std::optional<int> parseCommandLine(const char* tool, int argc, char** argv, Parse parse, Usage usage,
                                    Options& options) {
    try {
        options = parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "%s: %s (see --help)\n", tool, error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", versionLine(tool).c_str());
        return 0;
    }
    return std::nullopt;
}

// A handler for an argument that is no flag (a file name, "orin-live clip.mp4").
using BareHandler = std::function<void(const std::string&)>;

// Calls the handler of every flag in `args` in order. Throws UsageError for
// an unknown flag, a bare argument (unless `bare` takes it), a switch given a
// value or a flag without one.
void parseFlags(const std::vector<std::string>& args, const FlagHandlers& withValue, const SwitchHandlers& switches,
                const BareHandler& bare = nullptr);

}  // namespace orin::tools
