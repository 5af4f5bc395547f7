// A linked GL program made from a vertex and a fragment text.
//
// Programs are shared: within one GL context, every ShaderProgram built from
// the same two texts refers to one linked GL program, counted under a
// process-wide lock and deleted with its last user. Uniform locations are
// read once, when the program is linked. Code that draws every frame asks for
// a Uniform handle once after compiling and sets values through it; setting a
// uniform by name (a map lookup) is for set-up code. An unknown name does
// nothing, so code can set a uniform a particular program does not use.
//
// Move-only. release() runs with the owning context current (the
// framework's GL-release hook); with another context current the last user
// deletes nothing and the program goes with its context. A destructor that
// finds release() forgotten reports it (ffgl/ReleaseCheck.h) and drops the
// reference without deleting anything, so that no record outlives its users.
#pragma once

#include <string>

#include "ffgl/GL.h"

namespace ffgl {

struct SharedProgramRecord;

// Where one uniform of a linked program lives, looked up once after
// compiling. Setting a value writes to the program that is bound; a handle of
// a uniform the program does not use (location -1) sets nothing.
struct Uniform {
    GLint location = -1;

    bool used() const { return location >= 0; }
    void set(float value) const {
        if (used()) glUniform1f(location, value);
    }
    void set(float x, float y) const {
        if (used()) glUniform2f(location, x, y);
    }
    void set(float x, float y, float z, float w) const {
        if (used()) glUniform4f(location, x, y, z, w);
    }
    void set(int value) const {
        if (used()) glUniform1i(location, value);
    }
};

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
    Uniform uniform(const char* name) const { return Uniform{location(name)}; }
    // Points a sampler at a texture unit for good, without binding the
    // program. For samplers whose unit never changes: set once after
    // compiling, not every frame.
    void setSampler(const char* name, int unit) const;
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
