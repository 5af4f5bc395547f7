// A framework pass written as data: a name, a program, its input textures
// (sampler name -> texture, on units 0, 1, 2 ... in list order), a target and
// its uniforms. runPass binds everything, draws the full-screen quad into the
// whole target and unbinds again, so a frame reads as the list of its passes.
#pragma once

#include <initializer_list>

#include "ffgl/RenderTarget.h"
#include "ffgl/ScreenQuad.h"
#include "ffgl/ShaderProgram.h"

namespace orin {

struct PassInput {
    const char* sampler;
    GLuint texture;
};

struct PassUniform {
    enum class Kind { Float, Vec2, Int };
    const char* name;
    Kind kind;
    float x;
    float y;
    int integer;
};

inline PassUniform uniformFloat(const char* name, float value) {
    return {name, PassUniform::Kind::Float, value, 0.0f, 0};
}
inline PassUniform uniformVec2(const char* name, float x, float y) {
    return {name, PassUniform::Kind::Vec2, x, y, 0};
}
inline PassUniform uniformInt(const char* name, int value) { return {name, PassUniform::Kind::Int, 0.0f, 0.0f, value}; }

struct PassDescription {
    const char* name;  // used in messages about the pass
    const ffgl::ShaderProgram& program;
    std::initializer_list<PassInput> inputs;
    const ffgl::RenderTarget& target;
    std::initializer_list<PassUniform> uniforms;
};

// Draws one pass into its target at viewport (0, 0, target size). Leaves the
// viewport at that size (the frame restores the host's viewport after each
// group of passes), restores the framebuffer bindings, ends with no program
// bound, no texture on the units it used and unit 0 active.
void runPass(const PassDescription& pass, const ffgl::ScreenQuad& quad);

// Sets uniforms on the bound program.
void applyUniforms(const ffgl::ShaderProgram& program, std::initializer_list<PassUniform> uniforms);

}  // namespace orin
