// Runs one frame's passes inside the host's GL context and hands the context
// back as it came. One PassRunner lives for the duration of a frame:
//  - on construction it reads the host's viewport and framebuffer bindings
//    (the frame's only reads of them) and puts the fixed-function state that
//    changes what a draw writes into its default, so that blending, scissor,
//    colour mask, culling or depth test left on by the host reach no pass;
//  - each pass then changes only what differs from the pass before it
//    (framebuffer, viewport, program, textures on their units, uniform
//    values of the program in use, active texture unit, the quad's vertex
//    array). Textures stay bound from pass to pass: a program samples only
//    its own units, and each pass binds all of those;
//  - on destruction the host's framebuffer bindings, viewport, blend
//    settings and raster state are back, no program or texture is bound and
//    texture unit 0 is active, as the host contract asks.
#pragma once

#include <array>
#include <cstdint>

#include "ffgl/ScopedBindings.h"
#include "ffgl/ScreenQuad.h"
#include "pipeline/Frame.h"
#include "pipeline/Pass.h"

namespace orin {

class PassRunner {
public:
    // `debugLabels`: wrap every pass in a debug group named after it, for GL
    // debuggers (only worth it in a debug context).
    PassRunner(const ffgl::ScreenQuad& quad, bool debugLabels);
    ~PassRunner();
    PassRunner(const PassRunner&) = delete;
    PassRunner& operator=(const PassRunner&) = delete;

    const Viewport& hostViewport() const { return hostViewport_; }

    // Binds everything the pass names, clears its target if asked, draws the
    // full-screen quad, and unbinds the textures it bound. A pass whose
    // program or offscreen target does not exist is skipped.
    void run(const PassDescription& pass) {
        if (!bind(pass)) return;
        drawQuad();
        unbind(pass);
    }
    // The same, calling `beforeDraw` with everything bound right before the
    // draw and `afterDraw` right after it: the effect's hooks (see
    // otherCodeRan()).
    template <typename BeforeDraw, typename AfterDraw>
    void runWithHooks(const PassDescription& pass, BeforeDraw&& beforeDraw, AfterDraw&& afterDraw) {
        if (!bind(pass)) return;
        beforeDraw();
        otherCodeRan();
        useProgram(pass.program.id());
        drawQuad();
        afterDraw();
        otherCodeRan();
        unbind(pass);
    }

    // The host's framebuffers and viewport, bound again (for the effect's
    // hooks, which expect them).
    void restoreHostTarget();
    // Code of the effect's ran (a hook). Like every pass of this framework
    // it hands framebuffer bindings and viewport back as it found them, but
    // may leave any program, texture unit or vertex array bound: assume
    // nothing about those.
    void otherCodeRan();

private:
    bool bind(const PassDescription& pass);
    void unbind(const PassDescription& pass);
    void bindTarget(const PassTarget& target);
    void setViewport(const Viewport& viewport);
    void useProgram(GLuint program);
    void bindTexture(GLuint unit, GLuint texture);
    void setUniform(const UniformValue& value);
    void drawQuad();
    void activateUnit(GLuint unit);
    void setBlend(const BlendState& blend);

    const ffgl::ScreenQuad& quad_;
    const bool debugLabels_;
    ffgl::ScopedDefaultRasterState defaultRasterState_;

    Viewport hostViewport_;
    GLint hostDrawFramebuffer_ = 0;
    GLint hostReadFramebuffer_ = 0;

    // What is bound now, as far as this runner knows.
    static constexpr GLuint kHostFramebuffers = ~0u;
    static constexpr GLuint kUnknown = ~0u;
    GLuint boundFramebuffer_ = kHostFramebuffers;
    Viewport viewport_;
    GLuint program_ = kUnknown;
    bool programChanged_ = false;
    GLuint activeUnit_ = kUnknown;
    bool quadBound_ = false;
    bool vertexArrayChanged_ = false;

    // Textures bound per unit, and the units this frame has bound any on.
    static constexpr GLuint kTrackedUnits = 32;
    std::array<GLuint, kTrackedUnits> unitTextures_;
    std::uint32_t touchedUnits_ = 0;

    // Values set on the program in use since it was bound: a pass that
    // repeats the pass before (the debris simulation's four stages) sets
    // only what differs.
    static constexpr int kCachedUniforms = 32;
    std::array<UniformValue, kCachedUniforms> uniformCache_;
    int cachedUniforms_ = 0;

    // Blending passes draw into one target: only draw buffer 0's blend
    // state is set, so a host's own settings of the other buffers stay.
    static constexpr GLuint kBlendBuffer = 0;
    // The host's blend settings of that buffer, saved when the first
    // blending pass runs.
    bool hostBlendSaved_ = false;
    GLint hostBlend_[6] = {};
};

}  // namespace orin
