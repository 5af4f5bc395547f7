// A headless OpenGL context for tests, tools and benchmarks, current on the
// creating thread, with GL entry points loaded through GLEW and GL errors
// collected in a debug log.
//
//   auto gl = GLContext::create();          // throws HostError
//   ... GL calls ...
//   EXPECT_TRUE(gl->debugLog().noErrorsSinceClear());
//
// Destroy everything that holds GL objects (instances, hosts, textures,
// framebuffers) before the context.
#pragma once

#include <memory>
#include <string>

#include "host/GLDebugLog.h"
#include "host/PlatformContext.h"

namespace orin::host {

class GLContext {
public:
    // Default: GL 4.1 core profile with the debug flag.
    static std::unique_ptr<GLContext> create(const GLContextOptions& options = {});
    // The same around a context made elsewhere, e.g. a window's context made
    // by a window-system library (orin-live): made current, entry points
    // loaded, errors collected. Throws HostError.
    static std::unique_ptr<GLContext> adopt(std::unique_ptr<PlatformContext> platform);
    // Destroys the context; a different context that is current stays current.
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    void makeCurrent();
    GLDebugLog& debugLog() { return *debugLog_; }

    std::string version() const;   // GL_VERSION
    std::string renderer() const;  // GL_RENDERER

private:
    explicit GLContext(std::unique_ptr<PlatformContext> platform);

    // The log outlives the platform context, whose debug callback points at it.
    std::unique_ptr<GLDebugLog> debugLog_;
    std::unique_ptr<PlatformContext> platform_;
};

}  // namespace orin::host
