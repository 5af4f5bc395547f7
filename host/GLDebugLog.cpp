#include "host/GLDebugLog.h"

namespace orin::host {
namespace {

const char* errorName(GLenum error) {
    switch (error) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
        default: return "unknown GL error";
    }
}

const char* severityName(GLenum severity) {
    switch (severity) {
        case GL_DEBUG_SEVERITY_HIGH: return "high";
        case GL_DEBUG_SEVERITY_MEDIUM: return "medium";
        case GL_DEBUG_SEVERITY_LOW: return "low";
        default: return "notification";
    }
}

}  // namespace

std::string GLMessage::describe() const {
    const char* kind = type == GL_DEBUG_TYPE_ERROR ? "GL error" : "GL message";
    return std::string(kind) + " (" + severityName(severity) + "): " + text;
}

void GLDebugLog::install() {
    if (!glDebugMessageCallback) return;  // no KHR_debug: glGetError still works
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallback(&GLDebugLog::onMessage, this);
    installed_ = true;
}

void GLAPIENTRY GLDebugLog::onMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                      const GLchar* message, const void* user) {
    if (type != GL_DEBUG_TYPE_ERROR && severity != GL_DEBUG_SEVERITY_HIGH) return;
    // Mesa reports shader compiler warnings at high severity. They are not GL
    // errors (a shader that does not compile fails its plugin call anyway),
    // and some are false alarms: a global written in main() and read in a
    // function that comes earlier in the text is reported as "used
    // uninitialized". They are left to the compile log.
    if (source == GL_DEBUG_SOURCE_SHADER_COMPILER && type != GL_DEBUG_TYPE_ERROR) return;
    auto* log = static_cast<GLDebugLog*>(const_cast<void*>(user));
    GLMessage entry;
    entry.source = source;
    entry.type = type;
    entry.severity = severity;
    entry.id = id;
    entry.text = length >= 0 ? std::string(message, std::size_t(length)) : std::string(message);
    log->messages_.push_back(std::move(entry));
}

void GLDebugLog::drainGetError() {
    // GL keeps at most one flag per error kind; a handful of rounds drains it.
    for (int i = 0; i < 16; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) return;
        GLMessage entry;
        entry.type = GL_DEBUG_TYPE_ERROR;
        entry.severity = GL_DEBUG_SEVERITY_HIGH;
        entry.id = error;
        entry.text = std::string("glGetError reports ") + errorName(error);
        messages_.push_back(std::move(entry));
    }
}

const std::vector<GLMessage>& GLDebugLog::errors() {
    drainGetError();
    return messages_;
}

std::vector<std::string> GLDebugLog::errorTexts(std::size_t from) {
    const auto& all = errors();
    std::vector<std::string> texts;
    for (std::size_t i = from; i < all.size(); ++i) texts.push_back(all[i].describe());
    return texts;
}

void GLDebugLog::clear() {
    drainGetError();
    messages_.clear();
}

}  // namespace orin::host
