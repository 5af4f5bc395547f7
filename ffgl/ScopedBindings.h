// Scope guards for the GL state a pass changes. Each restores on exit what it
// found on entry, except where noted: the plugin is a guest in the host's
// context and must hand every binding back as it came.
#pragma once

#include "ffgl/GL.h"

namespace ffgl {

// Binds a framebuffer for drawing and reading; restores both earlier bindings.
class ScopedFramebufferBinding {
public:
    explicit ScopedFramebufferBinding(GLuint framebuffer) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
    ~ScopedFramebufferBinding() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead_));
    }
    ScopedFramebufferBinding(const ScopedFramebufferBinding&) = delete;
    ScopedFramebufferBinding& operator=(const ScopedFramebufferBinding&) = delete;

private:
    GLint previousDraw_ = 0;
    GLint previousRead_ = 0;
};

// Binds a program; the scope ends with no program bound, which is what the
// host expects to get back.
class ScopedProgramBinding {
public:
    explicit ScopedProgramBinding(GLuint program) { glUseProgram(program); }
    ~ScopedProgramBinding() { glUseProgram(0); }
    ScopedProgramBinding(const ScopedProgramBinding&) = delete;
    ScopedProgramBinding& operator=(const ScopedProgramBinding&) = delete;
};

// Makes a texture unit active; the scope ends with unit 0 active.
class ScopedSamplerActivation {
public:
    explicit ScopedSamplerActivation(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
    ~ScopedSamplerActivation() { glActiveTexture(GL_TEXTURE0); }
    ScopedSamplerActivation(const ScopedSamplerActivation&) = delete;
    ScopedSamplerActivation& operator=(const ScopedSamplerActivation&) = delete;
};

// Binds a texture to a target of the active unit; restores the earlier
// binding of that unit and target.
class ScopedTextureBinding {
public:
    ScopedTextureBinding(GLenum target, GLuint texture) : target_(target) {
        glGetIntegerv(bindingQueryFor(target), &previous_);
        glBindTexture(target, texture);
    }
    ~ScopedTextureBinding() { glBindTexture(target_, static_cast<GLuint>(previous_)); }
    ScopedTextureBinding(const ScopedTextureBinding&) = delete;
    ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

private:
    static GLenum bindingQueryFor(GLenum target) {
        switch (target) {
            case GL_TEXTURE_RECTANGLE: return GL_TEXTURE_BINDING_RECTANGLE;
            case GL_TEXTURE_3D: return GL_TEXTURE_BINDING_3D;
            case GL_TEXTURE_2D_ARRAY: return GL_TEXTURE_BINDING_2D_ARRAY;
            default: return GL_TEXTURE_BINDING_2D;
        }
    }
    GLenum target_;
    GLint previous_ = 0;
};

class Scoped2DTextureBinding : public ScopedTextureBinding {
public:
    explicit Scoped2DTextureBinding(GLuint texture) : ScopedTextureBinding(GL_TEXTURE_2D, texture) {}
};

// Binds a buffer to a target (GL_PIXEL_UNPACK_BUFFER, ...); restores the
// earlier binding.
class ScopedBufferBinding {
public:
    ScopedBufferBinding(GLenum target, GLuint buffer) : target_(target) {
        glGetIntegerv(bindingQueryFor(target), &previous_);
        if (static_cast<GLuint>(previous_) != buffer) glBindBuffer(target, buffer);
        else target_ = 0;  // nothing changed, nothing to restore
    }
    ~ScopedBufferBinding() {
        if (target_) glBindBuffer(target_, static_cast<GLuint>(previous_));
    }
    ScopedBufferBinding(const ScopedBufferBinding&) = delete;
    ScopedBufferBinding& operator=(const ScopedBufferBinding&) = delete;

private:
    static GLenum bindingQueryFor(GLenum target) {
        switch (target) {
            case GL_PIXEL_PACK_BUFFER: return GL_PIXEL_PACK_BUFFER_BINDING;
            case GL_ELEMENT_ARRAY_BUFFER: return GL_ELEMENT_ARRAY_BUFFER_BINDING;
            case GL_UNIFORM_BUFFER: return GL_UNIFORM_BUFFER_BINDING;
            case GL_ARRAY_BUFFER: return GL_ARRAY_BUFFER_BINDING;
            default: return GL_PIXEL_UNPACK_BUFFER_BINDING;
        }
    }
    GLenum target_;
    GLint previous_ = 0;
};

// The most draw buffers any pass of this plugin writes at once (the body
// physics writes two). Blending and the colour mask are per draw buffer, so
// each of these must be put in its default, not only buffer 0.
constexpr int kMaxDrawBuffersWritten = 2;

// The fixed-function state that changes what a full-screen draw or a clear
// writes, put in its default for a scope: no blending on any draw buffer a
// pass writes, no scissor, depth or stencil test, no face culling, every
// colour channel of those buffers writable. A host may leave any of these
// on; passes that must write every pixel as computed run inside this scope.
// Only what was changed is restored, buffer by buffer, so a host's
// different settings per buffer come back as they were.
class ScopedDefaultRasterState {
public:
    ScopedDefaultRasterState() {
        for (int i = 0; i < kCapabilityCount; ++i) {
            wasEnabled_[i] = glIsEnabled(kCapabilities[i]) == GL_TRUE;
            if (wasEnabled_[i]) glDisable(kCapabilities[i]);
        }
        for (GLuint buffer = 0; buffer < kMaxDrawBuffersWritten; ++buffer) {
            blendWasEnabled_[buffer] = glIsEnabledi(GL_BLEND, buffer) == GL_TRUE;
            if (blendWasEnabled_[buffer]) glDisablei(GL_BLEND, buffer);
            GLboolean* mask = colourMasks_[buffer];
            glGetBooleani_v(GL_COLOR_WRITEMASK, buffer, mask);
            maskChanged_[buffer] = !(mask[0] && mask[1] && mask[2] && mask[3]);
            if (maskChanged_[buffer]) glColorMaski(buffer, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
    }
    ~ScopedDefaultRasterState() {
        for (int i = 0; i < kCapabilityCount; ++i)
            if (wasEnabled_[i]) glEnable(kCapabilities[i]);
        for (GLuint buffer = 0; buffer < kMaxDrawBuffersWritten; ++buffer) {
            if (blendWasEnabled_[buffer]) glEnablei(GL_BLEND, buffer);
            const GLboolean* mask = colourMasks_[buffer];
            if (maskChanged_[buffer]) glColorMaski(buffer, mask[0], mask[1], mask[2], mask[3]);
        }
    }
    ScopedDefaultRasterState(const ScopedDefaultRasterState&) = delete;
    ScopedDefaultRasterState& operator=(const ScopedDefaultRasterState&) = delete;

private:
    static constexpr int kCapabilityCount = 4;
    static constexpr GLenum kCapabilities[kCapabilityCount] = {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST,
                                                               GL_CULL_FACE};
    bool wasEnabled_[kCapabilityCount] = {};
    bool blendWasEnabled_[kMaxDrawBuffersWritten] = {};
    GLboolean colourMasks_[kMaxDrawBuffersWritten][4] = {};
    bool maskChanged_[kMaxDrawBuffersWritten] = {};
};

}  // namespace ffgl
