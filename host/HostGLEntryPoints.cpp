#include "host/HostGLEntryPoints.h"

#include <GL/glew.h>

#include <string>

#include "host/HostError.h"

namespace orin::host {

void loadHostGLEntryPoints() {
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    // A sample of GL 2.0 .. 4.1 entry points: if GLEW loaded these, it
    // loaded the core set.
    const struct {
        const char* name;
        const void* address;
    } required[] = {
        {"glCreateShader", reinterpret_cast<const void*>(glCreateShader)},
        {"glUseProgram", reinterpret_cast<const void*>(glUseProgram)},
        {"glGenFramebuffers", reinterpret_cast<const void*>(glGenFramebuffers)},
        {"glBindVertexArray", reinterpret_cast<const void*>(glBindVertexArray)},
        {"glGenSamplers", reinterpret_cast<const void*>(glGenSamplers)},
        {"glBindBufferBase", reinterpret_cast<const void*>(glBindBufferBase)},
        {"glProgramUniform1f", reinterpret_cast<const void*>(glProgramUniform1f)},
        {"glIsVertexArray", reinterpret_cast<const void*>(glIsVertexArray)},
    };
    std::string missing;
    for (const auto& entry : required)
        if (!entry.address) missing += std::string(missing.empty() ? "" : ", ") + entry.name;
    if (!missing.empty()) {
        const char* reason = reinterpret_cast<const char*>(glewGetErrorString(status));
        throw HostError(std::string("GL entry points not loaded (glewInit: ") + (reason ? reason : "?") +
                        "); missing: " + missing);
    }
    // Any other glewInit status with the entry points present (notably
    // GLEW_ERROR_NO_GLX_DISPLAY under EGL) is harmless.
}

}  // namespace orin::host
