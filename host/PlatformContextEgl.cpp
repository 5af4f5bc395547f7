// Headless GL through EGL's surfaceless platform on Mesa: no display, no
// window, no GPU needed (llvmpipe). Drawing goes to host-owned framebuffers
// only; the default framebuffer does not exist.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <string>

#include "host/HostError.h"
#include "host/PlatformContext.h"

namespace orin::host {
namespace {

std::string eglErrorText(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", unsigned(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

// EGL displays are per process: the display is initialised with the first
// context and terminated with the last one.
int liveContexts = 0;

class EglContext final : public PlatformContext {
public:
    explicit EglContext(const GLContextOptions& options) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) throw HostError("EGL has no eglGetPlatformDisplayEXT (EGL_EXT_platform_base)");
        display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY)
            throw HostError(eglErrorText("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)"));
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display_, &major, &minor)) throw HostError(eglErrorText("eglInitialize"));
        ++liveContexts;
        if (!eglBindAPI(EGL_OPENGL_API)) fail("eglBindAPI(EGL_OPENGL_API)");

        // Surfaceless Mesa usually offers no configs; a context without one
        // is fine because it never draws to a surface.
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configCount = 0;
        if (!eglChooseConfig(display_, configAttributes, &config, 1, &configCount) || configCount == 0)
            config = EGL_NO_CONFIG_KHR;

        const EGLint contextAttributes[] = {
            EGL_CONTEXT_MAJOR_VERSION, options.major,
            EGL_CONTEXT_MINOR_VERSION, options.minor,
            EGL_CONTEXT_OPENGL_PROFILE_MASK,
            options.coreProfile ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
            EGL_CONTEXT_OPENGL_DEBUG, options.debug ? EGL_TRUE : EGL_FALSE,
            EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
        if (context_ == EGL_NO_CONTEXT) fail("eglCreateContext(OpenGL " + std::to_string(options.major) + "." +
                                             std::to_string(options.minor) + ")");
    }

    ~EglContext() override { release(); }

    void makeCurrent() override {
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            throw HostError(eglErrorText("eglMakeCurrent(EGL_NO_SURFACE)"));
    }

    void releaseCurrent() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

private:
    [[noreturn]] void fail(const std::string& what) {
        const std::string message = eglErrorText(what.c_str());
        release();
        throw HostError(message);
    }

    void release() {
        if (display_ == EGL_NO_DISPLAY) return;
        if (context_ != EGL_NO_CONTEXT) {
            if (eglGetCurrentContext() == context_) releaseCurrent();
            eglDestroyContext(display_, context_);
            context_ = EGL_NO_CONTEXT;
        }
        if (--liveContexts == 0) eglTerminate(display_);
        display_ = EGL_NO_DISPLAY;
    }

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

std::unique_ptr<PlatformContext> createPlatformContext(const GLContextOptions& options) {
    return std::make_unique<EglContext>(options);
}

}  // namespace orin::host
