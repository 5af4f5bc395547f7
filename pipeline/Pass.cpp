/*
 * Draws one described pass directly, without PassRunner's state tracking. It binds target and
 * program, puts each input on the next texture unit from 0, sets the uniforms, draws the quad and
 * unbinds the inputs again.
 */
#include "pipeline/Pass.h"

#include "ffgl/ScopedBindings.h"

namespace orin {

void applyUniforms(const ffgl::ShaderProgram& program, std::initializer_list<PassUniform> uniforms) {
    for (const PassUniform& uniform : uniforms) {
        switch (uniform.kind) {
            case PassUniform::Kind::Float: program.setFloat(uniform.name, uniform.x); break;
            case PassUniform::Kind::Vec2: program.setVec2(uniform.name, uniform.x, uniform.y); break;
            case PassUniform::Kind::Int: program.setInt(uniform.name, uniform.integer); break;
        }
    }
}

void runPass(const PassDescription& pass, const ffgl::ScreenQuad& quad) {
    // A pass whose program or target is not ready draws nothing and touches no GL state.
    if (!pass.program.ready() || !pass.target.ready()) return;
    ffgl::ScopedFramebufferBinding framebuffer(pass.target.framebuffer());
    glViewport(0, 0, pass.target.width(), pass.target.height());
    ffgl::ScopedProgramBinding program(pass.program.id());

    GLuint unit = 0;
    for (const PassInput& input : pass.inputs) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, input.texture);
        pass.program.setInt(input.sampler, static_cast<int>(unit));
        ++unit;
    }
    applyUniforms(pass.program, pass.uniforms);

    quad.draw();

    // Unbinds from the highest unit used down to 0; with three inputs, units 2, 1 and 0 are
    // cleared, leaving unit 0 active.
    while (unit-- > 0) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace orin
