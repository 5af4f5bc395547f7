// The host's scoped GL bindings: each binds a framebuffer or a buffer for
// the length of a scope and puts the earlier binding back. The host keeps
// its own guards, apart from the plugin's, so that a fault in the plugin's
// cannot hide in the checks the host makes around it.
#pragma once

#include <GL/glew.h>

namespace orin::host {

class FramebufferBinding {
public:
    FramebufferBinding(GLenum target, GLuint framebuffer) : target_(target) {
        glGetIntegerv(target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING,
                      &previous_);
        glBindFramebuffer(target, framebuffer);
    }
    ~FramebufferBinding() { glBindFramebuffer(target_, GLuint(previous_)); }
    FramebufferBinding(const FramebufferBinding&) = delete;
    FramebufferBinding& operator=(const FramebufferBinding&) = delete;

private:
    GLenum target_;
    GLint previous_ = 0;
};

// For the pixel transfer buffers: GL_PIXEL_PACK_BUFFER or GL_PIXEL_UNPACK_BUFFER.
class PixelBufferBinding {
public:
    PixelBufferBinding(GLenum target, GLuint buffer) : target_(target) {
        glGetIntegerv(target == GL_PIXEL_PACK_BUFFER ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING,
                      &previous_);
        glBindBuffer(target, buffer);
    }
    ~PixelBufferBinding() { glBindBuffer(target_, GLuint(previous_)); }
    PixelBufferBinding(const PixelBufferBinding&) = delete;
    PixelBufferBinding& operator=(const PixelBufferBinding&) = delete;

private:
    GLenum target_;
    GLint previous_ = 0;
};

}  // namespace orin::host
