#include "ffgl/GLLoader.h"

#include <mutex>

#include "ffgl/GL.h"

namespace ffgl {
namespace {

// The entry points the plugin really calls. GLEW can report an error for a
// reason that does not concern us (no GLX display under EGL) after loading
// them, so loading counts as done only when these are present.
bool requiredEntryPointsLoaded() {
    const void* required[] = {
        reinterpret_cast<const void*>(glCreateShader),
        reinterpret_cast<const void*>(glShaderSource),
        reinterpret_cast<const void*>(glCompileShader),
        reinterpret_cast<const void*>(glCreateProgram),
        reinterpret_cast<const void*>(glLinkProgram),
        reinterpret_cast<const void*>(glUseProgram),
        reinterpret_cast<const void*>(glGetActiveUniform),
        reinterpret_cast<const void*>(glGetUniformLocation),
        reinterpret_cast<const void*>(glUniform1f),
        reinterpret_cast<const void*>(glUniform2f),
        reinterpret_cast<const void*>(glUniform4f),
        reinterpret_cast<const void*>(glUniform1i),
        reinterpret_cast<const void*>(glProgramUniform1i),
        reinterpret_cast<const void*>(glGenVertexArrays),
        reinterpret_cast<const void*>(glBindVertexArray),
        reinterpret_cast<const void*>(glGenBuffers),
        reinterpret_cast<const void*>(glBufferData),
        reinterpret_cast<const void*>(glVertexAttribPointer),
        reinterpret_cast<const void*>(glEnableVertexAttribArray),
        reinterpret_cast<const void*>(glGenFramebuffers),
        reinterpret_cast<const void*>(glBindFramebuffer),
        reinterpret_cast<const void*>(glFramebufferTexture2D),
        reinterpret_cast<const void*>(glCheckFramebufferStatus),
        reinterpret_cast<const void*>(glDeleteFramebuffers),
        reinterpret_cast<const void*>(glClearBufferfv),
        reinterpret_cast<const void*>(glIsEnabledi),
        reinterpret_cast<const void*>(glEnablei),
        reinterpret_cast<const void*>(glDisablei),
        reinterpret_cast<const void*>(glGetBooleani_v),
        reinterpret_cast<const void*>(glGetIntegeri_v),
        reinterpret_cast<const void*>(glColorMaski),
        reinterpret_cast<const void*>(glBlendFuncSeparatei),
        reinterpret_cast<const void*>(glBlendEquationi),
        reinterpret_cast<const void*>(glBlendEquationSeparatei),
        reinterpret_cast<const void*>(glActiveTexture),
        reinterpret_cast<const void*>(glGenQueries),
        reinterpret_cast<const void*>(glBeginQuery),
        reinterpret_cast<const void*>(glQueryCounter),
        reinterpret_cast<const void*>(glGetQueryObjectui64v),
    };
    for (const void* entry : required)
        if (entry == nullptr) return false;
    return true;
}

std::mutex gLoadMutex;
bool gLoaded = false;

}  // namespace

bool loadGLEntryPoints(std::string* error) {
    std::lock_guard<std::mutex> lock(gLoadMutex);
    if (gLoaded) return true;
    glewExperimental = GL_TRUE;  // core profiles hide the extension string GLEW reads
    const GLenum status = glewInit();
    // GLEW 2.2 also initialises GLX; without a GLX display (an EGL context)
    // it reports GLEW_ERROR_NO_GLX_DISPLAY after loading the core functions.
    const bool acceptable = status == GLEW_OK
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
                            || status == GLEW_ERROR_NO_GLX_DISPLAY
#endif
        ;
    if (acceptable && requiredEntryPointsLoaded()) {
        gLoaded = true;
        return true;
    }
    if (error) {
        *error = "OpenGL 4.1 entry points could not be loaded (glewInit returned " +
                 std::to_string(status) + ")";
    }
    return false;
}

}  // namespace ffgl
