// Beside the GL fixture (GLTest): filling and reading back
// ffgl::RenderTargets and framebuffers, comparing what was read with the
// values computed on the CPU, and the host-side state a guest must hand
// back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "ffgl/GL.h"
#include "ffgl/ReleaseCheck.h"
#include "ffgl/RenderTarget.h"
#include "support/GLTest.h"

namespace orin::testing {

// The full-screen quad's vertex stage with its uv passed through.
inline const char* kQuadVertexText = R"(#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main() { gl_Position = vPosition; uv = vUV; }
)";

// One flat colour from a uniform.
inline const char* kFlatColourFragmentText = R"(#version 410 core
uniform vec4 colour;
out vec4 fragColour;
void main() { fragColour = colour; }
)";

// While one lives, reports of GL owners destroyed without their release are
// collected here instead of failing the test (the test program's hook is
// put back afterwards). For tests that leave an owner unreleased on purpose.
class CollectedReleaseReports {
public:
    CollectedReleaseReports() : previous_(ffgl::setUnreleasedGLHook(&collect)) { lines().clear(); }
    ~CollectedReleaseReports() { ffgl::setUnreleasedGLHook(previous_); }
    CollectedReleaseReports(const CollectedReleaseReports&) = delete;
    CollectedReleaseReports& operator=(const CollectedReleaseReports&) = delete;

    const std::vector<std::string>& seen() const { return lines(); }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> collected;
        return collected;
    }
    static void collect(const char* line) { lines().emplace_back(line); }

    ffgl::UnreleasedGLHook previous_;
};

using Rgba8 = std::array<std::uint8_t, 4>;
using RgbaF = std::array<float, 4>;
// A colour write mask with every channel on, as a host leaves it.
constexpr std::array<GLboolean, 4> kAllChannels{GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};

inline std::string text(const Rgba8& texel) {
    return "(" + std::to_string(texel[0]) + "," + std::to_string(texel[1]) + "," + std::to_string(texel[2]) + "," +
           std::to_string(texel[3]) + ")";
}

inline Rgba8 toBytes(const RgbaF& colour) {
    Rgba8 bytes{};
    for (int c = 0; c < 4; ++c) {
        const float v = colour[c] < 0.f ? 0.f : (colour[c] > 1.f ? 1.f : colour[c]);
        bytes[c] = static_cast<std::uint8_t>(v * 255.f + 0.5f);
    }
    return bytes;
}

// A target read back in GL order (row 0 at the bottom).
template <typename T>
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<T> values;  // RGBA per texel
    std::array<T, 4> at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
        return {values[i], values[i + 1], values[i + 2], values[i + 3]};
    }
};

// Reads a framebuffer's colour attachment; the read binding comes back.
template <typename T>
Pixels<T> readFramebuffer(GLuint framebuffer, int width, int height) {
    GLint previousRead = 0, previousPackBuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previousPackBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    Pixels<T> pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.values.resize(std::size_t(width) * std::size_t(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, std::is_same_v<T, float> ? GL_FLOAT : GL_UNSIGNED_BYTE,
                 pixels.values.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(previousPackBuffer));
    return pixels;
}

inline Pixels<std::uint8_t> readBytes(const ffgl::RenderTarget& target) {
    return readFramebuffer<std::uint8_t>(target.framebuffer(), target.width(), target.height());
}
inline Pixels<float> readFloats(const ffgl::RenderTarget& target) {
    return readFramebuffer<float>(target.framebuffer(), target.width(), target.height());
}

// Fills a whole target with one colour, whatever scissor or colour mask is
// set; the draw binding and that state come back.
inline void fill(const ffgl::RenderTarget& target, const RgbaF& colour) {
    GLint previousDraw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer());
    glClearBufferfv(GL_COLOR, 0, colour.data());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

// Texels of `pixels` that differ from `expected(x, y)` by more than
// `tolerance` in any channel, as "(x,y) got .. want .." lines (at most 8).
template <typename T, typename Expected>
std::vector<std::string> mismatches(const Pixels<T>& pixels, Expected&& expected, double tolerance) {
    std::vector<std::string> lines;
    int count = 0;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const auto got = pixels.at(x, y);
            const auto want = expected(x, y);
            bool same = true;
            for (int c = 0; c < 4; ++c)
                if (std::abs(double(got[c]) - double(want[c])) > tolerance) same = false;
            if (same) continue;
            if (++count > 8) continue;
            std::string line = "(" + std::to_string(x) + "," + std::to_string(y) + ") got";
            for (int c = 0; c < 4; ++c) line += " " + std::to_string(double(got[c]));
            line += " want";
            for (int c = 0; c < 4; ++c) line += " " + std::to_string(double(want[c]));
            lines.push_back(line);
        }
    }
    if (count > 8) lines.push_back(std::to_string(count - 8) + " more");
    return lines;
}

}  // namespace orin::testing
