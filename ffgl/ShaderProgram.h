// A linked GL program made from a vertex and a fragment text.
//
// Programs are shared: within one GL context, every ShaderProgram built from
// the same two texts refers to one linked GL program, counted under a
// process-wide lock and deleted with its last user. Uniform locations are
// looked up once, when the program is linked; setting a uniform by name then
// costs a map lookup and no GL query. An unknown name does nothing, so code can
// set a uniform a particular program does not use.
//
// Move-only. release() must run with the owning context current (the
// framework's GL-release hook); the destructor only drops the reference
// bookkeeping if that was forgotten.
#pragma once

#include <string>

#include "ffgl/GL.h"

namespace ffgl {

struct SharedProgramRecord;

class ShaderProgram {
public:
    ShaderProgram() = default;
    ~ShaderProgram();
    ShaderProgram(ShaderProgram&& other) noexcept;
    ShaderProgram& operator=(ShaderProgram&& other) noexcept;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Compiles and links (or joins the identical program of the current
    // context). On failure prints "Vertex Shader error: " or "Fragment Shader
    // error: " followed by the compiler's log, and returns false. `label`
    // names the program in those messages.
    bool compile(const std::string& vertexText, const std::string& fragmentText,
                 const char* label = nullptr);
    void release();

    bool ready() const { return record_ != nullptr; }
    GLuint id() const;

    // Location of an active uniform, -1 when the program does not use it.
    GLint location(const char* name) const;
    void setFloat(const char* name, float value) const;
    void setVec2(const char* name, float x, float y) const;
    void setVec4(const char* name, float x, float y, float z, float w) const;
    void setInt(const char* name, int value) const;

private:
    SharedProgramRecord* record_ = nullptr;
};

// Number of linked programs currently shared across all contexts (for tests).
int sharedProgramCount();

}  // namespace ffgl
