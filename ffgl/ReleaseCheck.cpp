/*
 * Builds each unreleased-owner report as one line, writes it to the log, then hands it to the
 * installed hook, if any. The hook sits in an atomic, so it can be swapped while reports run
 * elsewhere.
 */
#include "ffgl/ReleaseCheck.h"

#include <atomic>
#include <string>

#include "ffgl/Log.h"

namespace ffgl {
namespace {
std::atomic<UnreleasedGLHook> gUnreleasedHook{nullptr};
}

UnreleasedGLHook setUnreleasedGLHook(UnreleasedGLHook hook) { return gUnreleasedHook.exchange(hook); }

void reportUnreleasedGL(const char* kind, const char* label) {
    std::string line = std::string(kUnreleasedGLPrefix) + (kind ? kind : "GL owner");
    if (label && *label) line += std::string(" \"") + label + "\"";
    line += " destroyed still holding GL names: its release did not run in the GL-release hook";
    logLine(line);
    // The line's text lives only for this call, so a hook that keeps it must copy it.
    if (UnreleasedGLHook hook = gUnreleasedHook.load()) hook(line.c_str());
}

}  // namespace ffgl
