#include "GlTestContext.h"

#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace orin::test {
namespace {

std::string g_error;

bool createContext() {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        g_error = "eglGetPlatformDisplayEXT is not available";
        return false;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        g_error = "no EGL surfaceless display";
        return false;
    }
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
        g_error = "no EGL config for desktop OpenGL";
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        g_error = "eglBindAPI(EGL_OPENGL_API) failed";
        return false;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4,
                                     EGL_CONTEXT_MINOR_VERSION, 1,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        g_error = "eglCreateContext for OpenGL 4.1 core failed";
        return false;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        g_error = "eglMakeCurrent without surface failed";
        return false;
    }
    // Without a GLX display GLEW 2.2 reports GLEW_ERROR_NO_GLX_DISPLAY after it
    // has loaded the core entry points, so success is judged by the entry
    // points themselves.
    glewExperimental = GL_TRUE;
    const GLenum glewResult = glewInit();
    if (glewResult != GLEW_OK && glewResult != GLEW_ERROR_NO_GLX_DISPLAY) {
        g_error = "glewInit failed";
        return false;
    }
    if (!glCreateShader || !glGenFramebuffers || !glGenVertexArrays || !glUniform1fv) {
        g_error = "GL entry points missing after glewInit";
        return false;
    }
    return true;
}

}  // namespace

GlTestContext* GlTestContext::acquire() {
    static GlTestContext* instance = createContext() ? new GlTestContext() : nullptr;
    return instance;
}

const std::string& GlTestContext::error() { return g_error; }

}  // namespace orin::test
