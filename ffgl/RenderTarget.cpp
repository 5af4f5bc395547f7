#include "ffgl/RenderTarget.h"

#include <utility>

#include "ffgl/Platform.h"
#include "ffgl/ReleaseCheck.h"
#include "ffgl/ScopedBindings.h"

namespace ffgl {
namespace {
GLenum pixelTypeFor(GLenum internalFormat) {
    switch (internalFormat) {
        case GL_RGBA16F: return GL_HALF_FLOAT;
        case GL_RGBA32F: return GL_FLOAT;
        default: return GL_UNSIGNED_BYTE;
    }
}
}  // namespace

RenderTarget::~RenderTarget() { checkReleased(framebuffer_ || texture_, "RenderTarget"); }

RenderTarget::RenderTarget(RenderTarget&& other) noexcept { *this = std::move(other); }

RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
    if (this != &other) {
        // What this target held goes now; handing it to `other` would lose
        // it, since targets are released explicitly and not on destruction.
        release();
        std::swap(context_, other.context_);
        std::swap(framebuffer_, other.framebuffer_);
        std::swap(texture_, other.texture_);
        std::swap(width_, other.width_);
        std::swap(height_, other.height_);
        std::swap(internalFormat_, other.internalFormat_);
    }
    return *this;
}

bool RenderTarget::create(int width, int height, GLenum internalFormat) {
    release();
    if (width <= 0 || height <= 0) return false;
    context_ = platform::currentGLContext();
    glGenTextures(1, &texture_);
    glGenFramebuffers(1, &framebuffer_);
    {
        // Storage only, no pixels: with a host's pixel-unpack buffer bound the
        // null pointer would be read as an offset into that buffer.
        ScopedBufferBinding noUnpackBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        Scoped2DTextureBinding textureBinding(texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA,
                     pixelTypeFor(internalFormat), nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    GLenum status = GL_FRAMEBUFFER_UNSUPPORTED;
    {
        ScopedFramebufferBinding framebufferBinding(framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release();
        return false;
    }
    width_ = width;
    height_ = height;
    internalFormat_ = internalFormat;
    return true;
}

void RenderTarget::release() {
    if ((framebuffer_ || texture_) && context_ == platform::currentGLContext()) {
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        if (texture_) glDeleteTextures(1, &texture_);
    }
    context_ = nullptr;
    framebuffer_ = 0;
    texture_ = 0;
    width_ = height_ = 0;
    internalFormat_ = 0;
}

void RenderTarget::clear() const {
    if (!framebuffer_) return;
    ScopedFramebufferBinding framebufferBinding(framebuffer_);
    // A clear obeys the scissor box and the colour mask, which the host may
    // have set; the clear colour is left alone.
    ScopedDefaultRasterState rasterState;
    clearColourBuffer();
}

void clearColourBuffer() {
    static constexpr GLfloat kTransparentBlack[4] = {0.f, 0.f, 0.f, 0.f};
    glClearBufferfv(GL_COLOR, 0, kTransparentBlack);
}

}  // namespace ffgl
