// Collects GL errors reported through KHR_debug while a context lives, so
// tests can assert "no GL errors" after each step.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <string>
#include <vector>

namespace orin::host {

struct GLMessage {
    GLenum source = 0;
    GLenum type = 0;
    GLenum severity = 0;
    GLuint id = 0;
    std::string text;
    std::string describe() const;  // "GL error (high): <driver text>"
};

class GLDebugLog {
public:
    GLDebugLog() = default;
    // The callback keeps a pointer to this object.
    GLDebugLog(const GLDebugLog&) = delete;
    GLDebugLog& operator=(const GLDebugLog&) = delete;

    // Turns on synchronous debug output for the current context, so each
    // message arrives inside the GL call that caused it. Keeps messages of
    // type ERROR and any message of high severity.
    void install();
    bool installed() const { return installed_; }

    // Messages kept since the last clear(). Also drains glGetError, so an
    // error the debug output missed still shows up (possibly twice).
    const std::vector<GLMessage>& errors();
    std::vector<std::string> errorTexts(std::size_t from = 0);
    std::size_t count() { return errors().size(); }
    bool noErrorsSinceClear() { return errors().empty(); }
    void clear();

private:
    static void GLAPIENTRY onMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                     const GLchar* message, const void* user);
    void drainGetError();

    std::vector<GLMessage> messages_;
    bool installed_ = false;
};

}  // namespace orin::host
