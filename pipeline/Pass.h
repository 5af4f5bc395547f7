// A pass written as data: a name, a program, the textures it samples (each on
// a fixed unit, whose sampler uniform the program had pointed at that unit
// once after compiling), where it draws, and the values of its uniforms
// through handles looked up once after compiling. PassRunner binds
// everything, draws the full-screen quad and unbinds, so a stage reads as the
// list of its passes.
#pragma once

#include <initializer_list>

#include "ffgl/RenderTarget.h"
#include "ffgl/ShaderProgram.h"

namespace orin {

struct PassTexture {
    GLuint unit;
    GLuint texture;
};

// A value for one uniform of a pass's program.
struct UniformValue {
    enum class Kind { Float, Vec2, Int };
    ffgl::Uniform uniform;
    Kind kind;
    float x;
    float y;
    int integer;

    UniformValue(ffgl::Uniform u, float value) : uniform(u), kind(Kind::Float), x(value), y(0.0f), integer(0) {}
    UniformValue(ffgl::Uniform u, float valueX, float valueY)
        : uniform(u), kind(Kind::Vec2), x(valueX), y(valueY), integer(0) {}
    UniformValue(ffgl::Uniform u, int value) : uniform(u), kind(Kind::Int), x(0.0f), y(0.0f), integer(value) {}
    UniformValue() : UniformValue(ffgl::Uniform{}, 0) {}

    // The same value for the same uniform.
    bool sameAs(const UniformValue& other) const {
        return uniform.location == other.uniform.location && kind == other.kind && x == other.x && y == other.y &&
               integer == other.integer;
    }

    // Sets the value on the bound program.
    void apply() const {
        switch (kind) {
            case Kind::Float: uniform.set(x); break;
            case Kind::Vec2: uniform.set(x, y); break;
            case Kind::Int: uniform.set(integer); break;
        }
    }
};

// A framebuffer of the pipeline's own with several colour attachments of
// one size, for a pass that writes several results at once.
struct MultipleTargets {
    GLuint framebuffer = 0;
    int width = 0;
    int height = 0;
};

// Where a pass draws: an offscreen target or a framebuffer with several
// targets, at (0, 0, its size), or the host's framebuffer at the host's
// viewport.
struct PassTarget {
    const ffgl::RenderTarget* offscreen = nullptr;
    const MultipleTargets* multiple = nullptr;

    static PassTarget hostFramebuffer() { return PassTarget{}; }
    static PassTarget into(const ffgl::RenderTarget& target) { return PassTarget{&target, nullptr}; }
    static PassTarget into(const MultipleTargets& targets) { return PassTarget{nullptr, &targets}; }
};

// Blending for a pass that composes onto what its target holds. Passes
// without it overwrite their target.
struct BlendState {
    GLenum sourceColour;
    GLenum destinationColour;
    GLenum sourceAlpha;
    GLenum destinationAlpha;
    GLenum equation = GL_FUNC_ADD;
};

enum class Clear { No, ToTransparent };

struct PassDescription {
    const char* name;  // the pass's debug label
    const ffgl::ShaderProgram& program;
    std::initializer_list<PassTexture> textures;
    PassTarget target;
    std::initializer_list<UniformValue> uniforms;
    Clear clear = Clear::No;  // clear the target first
    const BlendState* blend = nullptr;
};

}  // namespace orin
