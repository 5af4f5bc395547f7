// The platform-specific half of GLContext: creating a headless GL context
// and making it current. One implementation per platform (EGL in
// PlatformContextEgl.cpp, WGL in PlatformContextWgl.cpp); everything else in
// the host is portable.
#pragma once

#include <memory>

namespace orin::host {

struct GLContextOptions {
    int major = 4;
    int minor = 1;
    bool coreProfile = true;
    bool debug = true;  // lets KHR_debug report every error
};

class PlatformContext {
public:
    virtual ~PlatformContext() = default;
    virtual void makeCurrent() = 0;
    virtual void releaseCurrent() = 0;
};

// Creates the context (not yet current). Throws HostError.
std::unique_ptr<PlatformContext> createPlatformContext(const GLContextOptions& options);

}  // namespace orin::host
