/*
 * Sends each line to the debugger, then to stderr flushed at once, then to the host callback,
 * which is held atomically so any thread may set or clear it.
 */
#include "ffgl/Log.h"

#include <atomic>
#include <cstdio>

#include "ffgl/Platform.h"

namespace ffgl {
namespace {
std::atomic<LogCallbackFunc> gLogCallback{nullptr};
}

void setLogCallback(LogCallbackFunc callback) { gLogCallback.store(callback); }

void logLine(const std::string& line) {
    platform::debuggerOutput(line);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (LogCallbackFunc callback = gLogCallback.load()) callback(line.c_str());
}

}  // namespace ffgl
