// Runs orin-render (ORIN_RENDER_EXE) as a user would (support/ToolRun.h).
#pragma once

#include <string>
#include <vector>

#include "support/ToolRun.h"

namespace orin::testing {

// Runs the tool with `args`, standard input from /dev/null; its output goes
// to `scratch`/stdout and `scratch`/stderr.
inline ToolRun runRenderTool(const std::vector<std::string>& args, const std::string& scratch) {
    std::vector<std::string> words{ORIN_RENDER_EXE};
    words.insert(words.end(), args.begin(), args.end());
    return runShell(shellCommand(words), scratch);
}

// The error lines the tool printed (plugin log lines are not errors).
inline std::vector<std::string> toolErrorLines(const ToolRun& r) { return linesStartingWith(r.err, "orin-render:"); }

}  // namespace orin::testing
