/*
 * Keeps a shadow of the GL state it has set, so each setter calls GL only when the value differs
 * from what is known to be bound. bind() checks readiness, then sets target, clear, program,
 * textures, uniforms and blend in that order, before drawQuad() and unbind(). The destructor
 * undoes only what the changed flags and the touched-unit mask record.
 */
#include "pipeline/PassRunner.h"

namespace orin {

PassRunner::PassRunner(const ffgl::ScreenQuad& quad, bool debugLabels) : quad_(quad), debugLabels_(debugLabels) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // viewport_ starts as the host's, so a first pass onto the host framebuffer issues no
    // glViewport.
    hostViewport_ = Viewport{viewport[0], viewport[1], viewport[2], viewport[3]};
    viewport_ = hostViewport_;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &hostDrawFramebuffer_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &hostReadFramebuffer_);
    // kUnknown differs from texture 0, so the first bind on a unit is not taken for a repeat.
    unitTextures_.fill(kUnknown);
}

PassRunner::~PassRunner() {
    restoreHostTarget();
    if (hostBlendSaved_) {
        glBlendFuncSeparatei(kBlendBuffer, static_cast<GLenum>(hostBlend_[0]), static_cast<GLenum>(hostBlend_[1]),
                             static_cast<GLenum>(hostBlend_[2]), static_cast<GLenum>(hostBlend_[3]));
        glBlendEquationSeparatei(kBlendBuffer, static_cast<GLenum>(hostBlend_[4]), static_cast<GLenum>(hostBlend_[5]));
    }
    if (vertexArrayChanged_) glBindVertexArray(0);
    if (programChanged_) glUseProgram(0);
    // No framework texture stays bound; unit 0 last, which leaves it active.
    for (GLuint unit = kTrackedUnits; unit-- > 0;) {
        if (!(touchedUnits_ & (1u << unit))) continue;
        activateUnit(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Unit 0 whatever the host left active, also when no pass bound a
    // texture and the active unit was never set.
    if (activeUnit_ != 0) glActiveTexture(GL_TEXTURE0);
    // The raster state comes back as the member goes.
}

void PassRunner::restoreHostTarget() {
    // Draw and read bindings are restored separately, since the host may have bound different
    // framebuffers to each.
    if (boundFramebuffer_ != kHostFramebuffers) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(hostDrawFramebuffer_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(hostReadFramebuffer_));
        boundFramebuffer_ = kHostFramebuffers;
    }
    setViewport(hostViewport_);
}

void PassRunner::otherCodeRan() {
    program_ = kUnknown;
    programChanged_ = true;
    cachedUniforms_ = 0;
    // viewport_ and boundFramebuffer_ stay valid because hooks hand those back; programChanged_
    // makes the destructor unbind whatever program a hook left.
    activeUnit_ = kUnknown;
    unitTextures_.fill(kUnknown);
    quadBound_ = false;
}

void PassRunner::drawQuad() {
    if (!quadBound_) {
        // Bound once per runner, or again after otherCodeRan(); vertexArrayChanged_ makes the
        // destructor unbind it.
        glBindVertexArray(quad_.vertexArray());
        quadBound_ = true;
        vertexArrayChanged_ = true;
    }
    ffgl::ScreenQuad::drawBound();
}

bool PassRunner::bind(const PassDescription& pass) {
    if (!pass.program.ready() || !quad_.ready()) return false;
    if (pass.target.offscreen && !pass.target.offscreen->ready()) return false;
    if (pass.target.several && !pass.target.several->ready()) return false;
    // Pushed only after every readiness check, so a skipped pass pushes nothing and unbind()'s pop
    // stays balanced.
    if (debugLabels_) glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, pass.name);

    bindTarget(pass.target);
    if (pass.clear == Clear::ToTransparent) ffgl::clearColourBuffer();
    useProgram(pass.program.id());
    for (const PassTexture& texture : pass.textures) bindTexture(texture.unit, texture.texture);
    // Uniforms follow useProgram(), which empties the cache on a program change, so values are
    // compared only within one program.
    for (const UniformValue& uniform : pass.uniforms) setUniform(uniform);
    if (pass.blend) setBlend(*pass.blend);
    return true;
}

void PassRunner::unbind(const PassDescription& pass) {
    if (pass.blend) glDisablei(GL_BLEND, kBlendBuffer);
    if (debugLabels_) glPopDebugGroup();
}

void PassRunner::bindTexture(GLuint unit, GLuint texture) {
    const bool tracked = unit < kTrackedUnits;
    if (tracked && unitTextures_[unit] == texture) return;
    activateUnit(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Units from 32 up are bound on every call and are not unbound by the destructor.
    if (!tracked) return;
    unitTextures_[unit] = texture;
    touchedUnits_ |= 1u << unit;
}

void PassRunner::setUniform(const UniformValue& value) {
    if (!value.uniform.used()) return;
    for (int i = 0; i < cachedUniforms_; ++i) {
        if (uniformCache_[i].uniform.location != value.uniform.location) continue;
        if (uniformCache_[i].sameAs(value)) return;
        uniformCache_[i] = value;
        value.apply();
        return;
    }
    // With all 32 slots full the value is applied but not cached, so later passes set it again.
    value.apply();
    if (cachedUniforms_ < kCachedUniforms) uniformCache_[cachedUniforms_++] = value;
}

void PassRunner::bindTarget(const PassTarget& target) {
    GLuint framebuffer = 0;
    Viewport whole;
    if (target.offscreen) {
        framebuffer = target.offscreen->framebuffer();
        whole = Viewport{0, 0, target.offscreen->width(), target.offscreen->height()};
    } else if (target.several) {
        framebuffer = target.several->framebuffer();
        whole = Viewport{0, 0, target.several->width(), target.several->height()};
    } else {
        restoreHostTarget();
        return;
    }
    if (boundFramebuffer_ != framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        boundFramebuffer_ = framebuffer;
    }
    setViewport(whole);
}

void PassRunner::setViewport(const Viewport& viewport) {
    if (viewport == viewport_) return;
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    viewport_ = viewport;
}

void PassRunner::useProgram(GLuint program) {
    if (program == program_) return;
    glUseProgram(program);
    program_ = program;
    programChanged_ = true;
    cachedUniforms_ = 0;  // the values belong to the program that was in use
}

void PassRunner::activateUnit(GLuint unit) {
    if (unit == activeUnit_) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    activeUnit_ = unit;
}

void PassRunner::setBlend(const BlendState& blend) {
    // Read once, before the first change, so the destructor restores the host's values rather than
    // a pass's.
    if (!hostBlendSaved_) {
        const GLenum names[6] = {GL_BLEND_SRC_RGB,   GL_BLEND_DST_RGB,        GL_BLEND_SRC_ALPHA,
                                 GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA};
        for (int i = 0; i < 6; ++i) glGetIntegeri_v(names[i], kBlendBuffer, &hostBlend_[i]);
        hostBlendSaved_ = true;
    }
    glBlendFuncSeparatei(kBlendBuffer, blend.sourceColour, blend.destinationColour, blend.sourceAlpha,
                         blend.destinationAlpha);
    // One equation for colour and alpha alike; the destructor restores the host's two separately.
    glBlendEquationi(kBlendBuffer, blend.equation);
    glEnablei(GL_BLEND, kBlendBuffer);
}

}  // namespace orin
