// The host's framebuffer: a framebuffer object (never 0) with one colour
// texture, the HostFBO a plugin draws into. Readback returns Images with the
// top row first (rows flipped from GL's bottom-first order).
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "media/Image.h"

namespace orin::host {

enum class TargetFormat {
    RGBA8,    // what hosts use; what PNG output comes from
    RGBA32F,  // for numeric tests that compare with CPU formulas
    RGBA16F,  // half floats, as hosts with a deep-colour pipeline use: keeps
              // NaN, infinities and values outside 0..1 that RGBA8 would hide
};

class HostFramebuffer {
public:
    // Throws HostError if the framebuffer is not complete.
    HostFramebuffer(std::uint32_t width, std::uint32_t height, TargetFormat format = TargetFormat::RGBA8);
    ~HostFramebuffer();
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;

    GLuint framebuffer() const { return framebuffer_; }
    GLuint texture() const { return texture_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    TargetFormat format() const { return format_; }

    // Fills the whole target (e.g. with a loud colour, to see pixels a
    // plugin failed to write). Framebuffer bindings are restored.
    void clear(float r, float g, float b, float a);

    // Premultiplied RGBA8, top row first (float targets are clamped).
    media::Image readImage() const;
    // RGBA floats, top row first: width * height * 4 values.
    std::vector<float> readFloats() const;

private:
    std::uint32_t width_, height_;
    TargetFormat format_;
    GLuint texture_ = 0;
    GLuint framebuffer_ = 0;
};

}  // namespace orin::host
