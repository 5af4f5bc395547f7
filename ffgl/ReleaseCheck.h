// GL objects are deleted in the GL-release hook, where their context is
// current; a destructor may run anywhere (another context, none at all) and
// so never deletes. In checking builds (ORIN_CHECK_GL_RELEASE, on for the
// Linux tree and its tests, off for the shipped Windows DLL) every class that
// holds GL names calls checkReleased() from its destructor: an owner that
// still holds a name there missed its release, and that is reported with one
// line through the log (the host's log callback, stderr, the debugger) and
// to the hook a test may install. Without the check, destructors do nothing.
#pragma once

#ifndef ORIN_CHECK_GL_RELEASE
#define ORIN_CHECK_GL_RELEASE 0
#endif

namespace ffgl {

// Every report's line starts with this, so a host reading the log can tell
// reports from other lines.
inline constexpr char kUnreleasedGLPrefix[] = "unreleased GL objects: ";

// Receives each report's line. Process-wide: one per module or executable.
using UnreleasedGLHook = void (*)(const char* line);

// Installs `hook` (nullptr: none) and returns the one it replaces.
UnreleasedGLHook setUnreleasedGLHook(UnreleasedGLHook hook);

// Whether this build reports unreleased owners.
constexpr bool kChecksGLRelease = ORIN_CHECK_GL_RELEASE != 0;

// Reports an owner of kind `kind` (its class name), named `label` when it
// has one, destroyed while holding GL names.
void reportUnreleasedGL(const char* kind, const char* label = nullptr);

// For destructors: reports when `holdsNames`; compiled out without the check.
inline void checkReleased([[maybe_unused]] bool holdsNames, [[maybe_unused]] const char* kind,
                          [[maybe_unused]] const char* label = nullptr) {
    if constexpr (kChecksGLRelease) {
        if (holdsNames) reportUnreleasedGL(kind, label);
    }
}

}  // namespace ffgl
