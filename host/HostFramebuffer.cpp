/*
 * Wraps a GL framebuffer object with one colour texture as a render target of a fixed size and
 * format. The constructor allocates the texture, attaches it and checks completeness before
 * anything can draw; clear and the two readbacks each bind the framebuffer only for their own
 * scope. Readbacks convert from GL's bottom-first rows to top-first rows with media::flipRows.
 */
#include "host/HostFramebuffer.h"

#include <string>

#include "host/HostError.h"
#include "host/ScopedBinding.h"

namespace orin::host {

HostFramebuffer::HostFramebuffer(std::uint32_t width, std::uint32_t height, TargetFormat format)
    : width_(width), height_(height), format_(format) {
    // Checked before any GL object is made, so a zero size throws with nothing to delete.
    if (width == 0 || height == 0) throw HostError("render target: size must not be zero");
    glGenTextures(1, &texture_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // RGBA8 is the only non-float format, so the upload type is GL_FLOAT for both float formats.
    const bool isFloat = format == TargetFormat::RGBA32F || format == TargetFormat::RGBA16F;
    const GLint internalFormat = format == TargetFormat::RGBA32F   ? GL_RGBA32F
                                 : format == TargetFormat::RGBA16F ? GL_RGBA16F
                                                                   : GL_RGBA8;
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, GLsizei(width), GLsizei(height), 0, GL_RGBA,
                 isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // One level only, so the texture is complete without mipmaps and can serve as an attachment.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenFramebuffers(1, &framebuffer_);
    FramebufferBinding binding(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    // Both objects are deleted here because the destructor never runs when the constructor throws.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_);
        throw HostError("render target " + std::to_string(width) + "x" + std::to_string(height) +
                        ": framebuffer incomplete (status " + std::to_string(status) + ")");
    }
}

HostFramebuffer::~HostFramebuffer() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
}

void HostFramebuffer::clear(float r, float g, float b, float a) {
    // glClearBufferfv leaves the clear colour, which is the caller's state,
    // as it was.
    FramebufferBinding binding(GL_DRAW_FRAMEBUFFER, framebuffer_);
    const GLfloat colour[4] = {r, g, b, a};
    glClearBufferfv(GL_COLOR, 0, colour);
}

media::Image HostFramebuffer::readImage() const {
    media::Image image(width_, height_, true);
    FramebufferBinding binding(GL_READ_FRAMEBUFFER, framebuffer_);
    // Reading as unsigned bytes clamps float targets to 0..1, as the header notes.
    glReadPixels(0, 0, GLsizei(width_), GLsizei(height_), GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    media::flipRows(image.pixels, image.rowBytes(), height_);
    return image;
}

std::vector<float> HostFramebuffer::readFloats() const {
    // The size_t product keeps width * height * 4 from wrapping in 32 bits.
    std::vector<float> values(std::size_t(width_) * height_ * 4);
    FramebufferBinding binding(GL_READ_FRAMEBUFFER, framebuffer_);
    glReadPixels(0, 0, GLsizei(width_), GLsizei(height_), GL_RGBA, GL_FLOAT, values.data());
    media::flipRows(values, std::size_t(width_) * 4, height_);
    return values;
}

}  // namespace orin::host
