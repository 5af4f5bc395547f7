// A framebuffer with one colour texture of a given size and internal format
// (GL_RGBA8, GL_RGBA16F or GL_RGBA32F), filtered linearly and clamped to the
// edge. Move-only; release() runs in the GL-release hook with the context
// current. Called with another context current (or none), it deletes nothing
// and drops the names: the objects go with their own context. The destructor
// only checks that release ran (ffgl/ReleaseCheck.h).
#pragma once

#include "ffgl/GL.h"

namespace ffgl {

class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(RenderTarget&& other) noexcept;
    RenderTarget& operator=(RenderTarget&& other) noexcept;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Releases what was there, then creates the texture and framebuffer.
    // Fails (and holds nothing) when the framebuffer is incomplete.
    bool create(int width, int height, GLenum internalFormat);
    void release();

    bool ready() const { return framebuffer_ != 0; }
    GLuint framebuffer() const { return framebuffer_; }
    GLuint texture() const { return texture_; }
    int width() const { return width_; }
    int height() const { return height_; }
    GLenum internalFormat() const { return internalFormat_; }

    // Clears the whole colour buffer to transparent black, whatever scissor
    // box, colour mask or clear colour the context holds. Binds the
    // framebuffer for the duration and restores the earlier bindings.
    void clear() const;

private:
    const void* context_ = nullptr;  // where the names were made
    GLuint framebuffer_ = 0;
    GLuint texture_ = 0;
    int width_ = 0;
    int height_ = 0;
    GLenum internalFormat_ = 0;
};

// Clears the bound draw framebuffer's colour buffer to transparent black
// without touching the clear colour. Obeys scissor test and colour mask.
void clearColourBuffer();

}  // namespace ffgl
