// Input textures and host framebuffers agree on the row convention, pad with
// the loud colour, premultiply straight images, and read back top-first.
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "support/GLTest.h"
#include "host/HostError.h"
#include "host/HostFramebuffer.h"
#include "host/InputTexture.h"

namespace orin::host::testing {
namespace {

using orin::testing::GLTest;

using media::Image;
using media::premultiplyChannel;
using media::toPremultiplied;

// 5x3, every pixel different, alpha 0, partial and full.
Image makeStraightPicture() {
    // A straight (not premultiplied) 5x3 picture. Red rises with x, green with y and blue falls
    // with x + y, so no two pixels match. Alpha cycles 255, 128, 0 along the diagonals, so every
    // row holds each alpha. For example, pixel (1,0) is 50, 20, 187, 128.
    Image image(5, 3, false);
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = std::uint8_t(40 * x + 10);
            p[1] = std::uint8_t(60 * y + 20);
            p[2] = std::uint8_t(200 - 13 * (x + y));
            p[3] = std::array<std::uint8_t, 3>{255, 128, 0}[(x + y) % 3];
        }
    return image;
}

std::vector<std::uint8_t> readWholeTexture(const InputTexture& texture) {
    // Sized for the whole hardware area, padding included, with the product taken in size_t. Rows
    // are 4 bytes per texel, so the default pack alignment adds no gaps.
    std::vector<std::uint8_t> texels(std::size_t(texture.hardwareWidth()) * texture.hardwareHeight() * 4);
    // The texture is unbound afterwards so the read leaves no binding behind for the next step.
    glBindTexture(GL_TEXTURE_2D, texture.handle());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

// Copies the picture part of the texture into `target` on the GPU.
void blitPicture(const InputTexture& texture, HostFramebuffer& target) {
    // A temporary read framebuffer wraps the texture, because glBlitFramebuffer copies only
    // between framebuffers.
    GLuint source = 0;
    glGenFramebuffers(1, &source);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.handle(), 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer());
    // The source rectangle is only the picture's width x height from the origin, the bottom-left
    // corner, so padding is never copied. GL_NEAREST copies texels unfiltered when the sizes
    // match.
    glBlitFramebuffer(0, 0, GLint(texture.width()), GLint(texture.height()), 0, 0, GLint(target.width()),
                      GLint(target.height()), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binding GL_FRAMEBUFFER to 0 resets the read and draw bindings before the temporary
    // framebuffer is deleted.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &source);
}

// One padding layout. padX and padY are ignored when powerOfTwo is set, and hardwareWidth and
// hardwareHeight are the texture size each layout must give.
struct PaddingCase {
    const char* name;
    std::uint32_t padX, padY;
    bool powerOfTwo;
    std::uint32_t hardwareWidth, hardwareHeight;
};

class TextureRoundTrip : public GLTest, public ::testing::WithParamInterface<PaddingCase> {};

TEST_P(TextureRoundTrip, PictureSitsBottomLeftPremultipliedWithLoudPadding) {
    const PaddingCase& c = GetParam();
    const Image picture = makeStraightPicture();
    const InputTexture texture =
        c.powerOfTwo ? InputTexture::fromImagePowerOfTwo(picture) : InputTexture::fromImage(picture, c.padX, c.padY);
    const ffgl::FFGLTextureStruct d = texture.description();
    // The description keeps the picture's own size whatever the padding; only the hardware size
    // grows.
    EXPECT_EQ(d.Width, 5u);
    EXPECT_EQ(d.Height, 3u);
    EXPECT_EQ(d.HardwareWidth, c.hardwareWidth);
    EXPECT_EQ(d.HardwareHeight, c.hardwareHeight);
    EXPECT_EQ(d.Handle, texture.handle());

    const auto texels = readWholeTexture(texture);
    // Walks every texel in GL order, row 0 (the bottom) first, including padding.
    for (std::uint32_t row = 0; row < c.hardwareHeight; ++row)
        for (std::uint32_t x = 0; x < c.hardwareWidth; ++x) {
            const std::uint8_t* t = &texels[(std::size_t(row) * c.hardwareWidth + x) * 4];
            // Outside the picture, each texel must be opaque magenta, the padding colour.
            std::array<std::uint8_t, 4> expected{255, 0, 255, 255};
            // The picture fills the bottom-left 5x3 corner of the hardware area.
            if (x < 5 && row < 3) {
                const std::uint8_t* p = picture.at(x, 2 - row);  // GL row 0 is the picture's bottom row
                // Colour is premultiplied by the picture's alpha, and alpha itself is kept.
                expected = {premultiplyChannel(p[0], p[3]), premultiplyChannel(p[1], p[3]),
                            premultiplyChannel(p[2], p[3]), p[3]};
            }
            // ASSERT stops at the first wrong texel instead of reporting the whole grid.
            ASSERT_EQ((std::array<std::uint8_t, 4>{t[0], t[1], t[2], t[3]}), expected) << "texel " << x << "," << row;
        }

    // The target is the picture's size, so the blit copies one texel per pixel.
    HostFramebuffer target(5, 3);
    blitPicture(texture, target);
    const Image back = target.readImage();
    EXPECT_TRUE(back.premultiplied);
    // readImage returns the top row first, so matching the picture in its own row order shows the
    // bottom-first texture rows were flipped back.
    EXPECT_EQ(back.pixels, toPremultiplied(picture).pixels);
}

// The texels prepared off the GL thread are the ones the texture holds, for
// a straight picture and for the same picture premultiplied; a texture made
// or updated from them holds them.
TEST_P(TextureRoundTrip, PreparedTexelsAreWhatTheTextureHolds) {
    const PaddingCase& c = GetParam();
    const Image picture = makeStraightPicture();
    // For the power-of-two layout, the padding reaches the next power of two: 5 becomes 8 (pad 3)
    // and 3 becomes 4 (pad 1), giving the expected 8x4.
    const std::uint32_t padX = c.powerOfTwo ? InputTexture::powerOfTwoPadding(5) : c.padX;
    const std::uint32_t padY = c.powerOfTwo ? InputTexture::powerOfTwoPadding(3) : c.padY;
    const InputTexture texture = InputTexture::fromImage(picture, padX, padY);
    const TexelBlock straight = InputTexture::prepareTexels(picture, padX, padY);
    const TexelBlock premultiplied = InputTexture::prepareTexels(toPremultiplied(picture), padX, padY);
    EXPECT_EQ(straight.hardwareWidth, c.hardwareWidth);
    EXPECT_EQ(straight.hardwareHeight, c.hardwareHeight);
    EXPECT_EQ(straight.texels, readWholeTexture(texture));
    // Equal blocks show that prepareTexels premultiplies a straight picture and leaves an already
    // premultiplied one as it is.
    EXPECT_EQ(premultiplied.texels, straight.texels);

    EXPECT_EQ(readWholeTexture(InputTexture::fromTexels(straight)), straight.texels);
    // A texture of the same layout with other contents, so the check passes only if update
    // replaces every texel.
    InputTexture updated = InputTexture::fromImage(Image(5, 3), padX, padY);
    updated.update(premultiplied);
    EXPECT_EQ(readWholeTexture(updated), straight.texels);
}

INSTANTIATE_TEST_SUITE_P(Padding, TextureRoundTrip,
                         ::testing::Values(PaddingCase{"None", 0, 0, false, 5, 3},
                                           PaddingCase{"Plus37", 37, 37, false, 42, 40},
                                           PaddingCase{"RightOnly", 3, 0, false, 8, 3},
                                           PaddingCase{"PowerOfTwo", 0, 0, true, 8, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

using InputTextureTest = GLTest;

TEST_F(InputTextureTest, UpdateKeepsPaddingAndRejectsAnotherSize) {
    Image picture = makeStraightPicture();
    // Two texels of padding each way make a 7x5 hardware area.
    InputTexture texture = InputTexture::fromImage(picture, 2, 2);
    // Every byte is set, alpha included, so the picture becomes opaque white.
    for (auto& v : picture.pixels) v = 255;
    texture.update(picture);
    const auto texels = readWholeTexture(texture);
    // Texel 0 is GL row 0, the picture's bottom row, now white.
    EXPECT_EQ(texels[0], 255);  // picture texel now white
    // The last texel of 7x5 is the top-right padding texel; byte 1 is its green, 0 in magenta.
    EXPECT_EQ(texels[(7 * 5 - 1) * 4 + 1], 0);  // top-right padding still magenta
    EXPECT_THROW(texture.update(Image(4, 3)), HostError);
    // Prepared texels of another layout: another size, or the same picture
    // with other padding.
    EXPECT_THROW(texture.update(InputTexture::prepareTexels(Image(4, 3), 2, 2)), HostError);
    // The same picture with padding 1,2 has a 6x5 layout, not 7x5.
    EXPECT_THROW(texture.update(InputTexture::prepareTexels(picture, 1, 2)), HostError);
    EXPECT_THROW(InputTexture::prepareTexels(Image()), HostError);
}

// A float input keeps what a deep-colour host may hand over, NaN and
// infinities included (half floats round 0.1), with the top row first.
TEST_F(InputTextureTest, FloatInputKeepsNonFiniteValuesAndFlipsRows) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 2 x 2: top row (NaN, +Inf, -Inf, 2.5) (0.1, ...), bottom row zeros and ones.
    std::vector<float> values = {nan, inf, -inf, 2.5f, 0.1f, 0.2f, 0.3f, 0.4f,
                                 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // The checks run for both float formats.
    for (const FloatTexels format : {FloatTexels::RGBA16F, FloatTexels::RGBA32F}) {
        SCOPED_TRACE(format == FloatTexels::RGBA16F ? "RGBA16F" : "RGBA32F");
        const auto expectValues = [&](const InputTexture& texture) {
            std::vector<float> texels(16);
            glBindTexture(GL_TEXTURE_2D, texture.handle());
            // Read back as 32-bit floats whatever the stored format; 2x2x4 gives 16 values.
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            // GL row 1 is the top row.
            EXPECT_TRUE(std::isnan(texels[8]));
            EXPECT_EQ(texels[9], inf);
            EXPECT_EQ(texels[10], -inf);
            EXPECT_EQ(texels[11], 2.5f);
            // Half floats hold 0.1 only approximately, so only RGBA16F gets a tolerance.
            EXPECT_NEAR(texels[12], 0.1f, format == FloatTexels::RGBA16F ? 1e-4f : 0.0f);
            EXPECT_EQ(texels[0], 0.0f);
            EXPECT_EQ(texels[7], 1.0f);
        };
        const InputTexture made = InputTexture::fromFloats(2, 2, values, format);
        expectValues(made);
        const ffgl::FFGLTextureStruct d = made.description();
        // Float inputs get no padding; the hardware size is the picture size.
        EXPECT_EQ(d.HardwareWidth, 2u);
        EXPECT_EQ(d.HardwareHeight, 2u);

        // Starting from 0.5 everywhere, so an update that did nothing fails every check.
        InputTexture texture = InputTexture::fromFloats(2, 2, std::vector<float>(16, 0.5f), format);
        texture.updateFloats(values);
        expectValues(texture);
        // 12 floats are three texels, short of the 16 values a 2x2 texture needs.
        EXPECT_THROW(texture.updateFloats(std::vector<float>(12)), HostError);
    }
}

using HostFramebufferTest = GLTest;

TEST_F(HostFramebufferTest, FloatTargetReadsBackExactValuesAndByteTargetRounds) {
    HostFramebuffer floats(4, 2, TargetFormat::RGBA32F);
    floats.clear(0.25f, -0.5f, 1.5f, 0.125f);  // float targets keep values outside 0..1
    // Four floats per pixel, top row first.
    const std::vector<float> values = floats.readFloats();
    ASSERT_EQ(values.size(), 4u * 2u * 4u);
    EXPECT_EQ(values[0], 0.25f);
    EXPECT_EQ(values[1], -0.5f);
    EXPECT_EQ(values[2], 1.5f);
    EXPECT_EQ(values[3], 0.125f);

    HostFramebuffer bytes(4, 2);
    bytes.clear(0.25f, 0.5f, 1.0f, 1.0f);
    const Image image = bytes.readImage();
    // (3,1) is the last pixel. The byte target rounds 0.25*255 = 63.75 to 64 and 0.5*255 = 127.5
    // to 128.
    EXPECT_EQ(image.at(3, 1)[0], 64);
    EXPECT_EQ(image.at(3, 1)[1], 128);
    EXPECT_EQ(image.at(3, 1)[2], 255);
    // It starts at -1 so that a query that wrote nothing cannot pass.
    GLint drawBinding = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    EXPECT_EQ(drawBinding, 0) << "clear() must restore the framebuffer binding";
    EXPECT_NE(bytes.framebuffer(), 0u);
}

}  // namespace
}  // namespace orin::host::testing
