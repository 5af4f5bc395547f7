/*
 * Wraps a platform context. create makes one, and adopt makes it current, loads the host's GL
 * entry points, then installs and clears the debug log. The steps run in that order because GL
 * calls need a current context and loaded entry points.
 */
#include "host/GLContext.h"

#include <GL/glew.h>

#include "host/HostGLEntryPoints.h"

namespace orin::host {
namespace {

std::string glString(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

}  // namespace

std::unique_ptr<GLContext> GLContext::create(const GLContextOptions& options) {
    return adopt(createPlatformContext(options));
}

std::unique_ptr<GLContext> GLContext::adopt(std::unique_ptr<PlatformContext> platform) {
    std::unique_ptr<GLContext> context(new GLContext(std::move(platform)));
    context->makeCurrent();
    loadHostGLEntryPoints();
    context->debugLog_->install();
    // Clearing drops messages and glGetError flags raised during setup, so the log starts empty.
    context->debugLog_->clear();
    return context;
}

GLContext::GLContext(std::unique_ptr<PlatformContext> platform)
    : debugLog_(std::make_unique<GLDebugLog>()), platform_(std::move(platform)) {}

GLContext::~GLContext() = default;

void GLContext::makeCurrent() { platform_->makeCurrent(); }

std::string GLContext::version() const { return glString(GL_VERSION); }
std::string GLContext::renderer() const { return glString(GL_RENDERER); }

}  // namespace orin::host
