// An input texture made from an Image, handed to PROCESS_OPENGL as an
// FFGLTextureStruct.
//
// Layout: the texture holds premultiplied RGBA8 with the picture's bottom row
// at GL row 0 (rows are flipped from Image's top-first order). With padding
// the texture (HardwareWidth x HardwareHeight) is larger than the picture
// (Width x Height): the picture sits in the bottom-left corner, i.e. at
// texture coordinates [0, Width/HardwareWidth] x [0, Height/HardwareHeight],
// and the rest is filled with opaque magenta, so a plugin that samples past
// maxUV shows it loudly. Sampling: linear, clamped to edge, no mipmaps.
//
// A float input (fromFloats) holds the values it is given as they are, values
// outside 0..1, NaN and infinities included, as hosts with a deep-colour
// pipeline hand them over; it has no padding.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "media/Image.h"

namespace orin::host {

// Internal formats of a float input texture.
enum class FloatTexels { RGBA16F, RGBA32F };

// A picture's texels laid out as an input texture stores them (premultiplied
// RGBA8, bottom row first, padding included): the CPU half of an upload,
// made without GL on any thread, so that a decoder thread can prepare the
// next frames while the GL thread only copies them in.
struct TexelBlock {
    std::uint32_t width = 0, height = 0;                  // the picture
    std::uint32_t hardwareWidth = 0, hardwareHeight = 0;  // the texture
    std::vector<std::uint8_t> texels;                     // hardwareWidth * hardwareHeight * 4
};

class InputTexture {
public:
    // Premultiplied opaque magenta, the padding colour.
    static constexpr std::uint8_t kPaddingColour[4] = {255, 0, 255, 255};

    // A straight-alpha image is premultiplied on upload. padX/padY add that
    // many texels of padding to the right and top. Throws HostError when the
    // image is empty or the texture would exceed GL_MAX_TEXTURE_SIZE.
    static InputTexture fromImage(const media::Image& image, std::uint32_t padX = 0, std::uint32_t padY = 0);
    // Padded up to the next power of two in each direction (as older hosts do).
    static InputTexture fromImagePowerOfTwo(const media::Image& image);
    // A texture holding prepared texels. Throws HostError as fromImage.
    static InputTexture fromTexels(const TexelBlock& block);

    // The texels fromImage and update would upload for `image`, padX/padY as
    // for fromImage. Makes no GL call. Throws HostError when the image is
    // empty.
    static TexelBlock prepareTexels(const media::Image& image, std::uint32_t padX = 0, std::uint32_t padY = 0);
    // The padding fromImagePowerOfTwo gives a picture of this size.
    static std::uint32_t powerOfTwoPadding(std::uint32_t side);

    InputTexture(InputTexture&& other) noexcept;
    InputTexture& operator=(InputTexture&& other) noexcept;
    InputTexture(const InputTexture&) = delete;
    InputTexture& operator=(const InputTexture&) = delete;
    ~InputTexture();

    // width x height premultiplied RGBA values, top row first (width *
    // height * 4 floats), stored as they are. Throws HostError when the size
    // is 0, exceeds GL_MAX_TEXTURE_SIZE or does not match the values.
    static InputTexture fromFloats(std::uint32_t width, std::uint32_t height, const std::vector<float>& rgba,
                                   FloatTexels format);

    // Replaces the picture with one of the same size (padding kept).
    void update(const media::Image& image);
    // The same with prepared texels, of this texture's picture and hardware
    // size. Throws HostError for any other layout.
    void update(const TexelBlock& block);
    // Replaces the values of a float input with as many new ones.
    void updateFloats(const std::vector<float>& rgba);

    ffgl::FFGLTextureStruct description() const;
    GLuint handle() const { return texture_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t hardwareWidth() const { return hardwareWidth_; }
    std::uint32_t hardwareHeight() const { return hardwareHeight_; }

private:
    InputTexture() = default;
    void upload(const TexelBlock& block, bool allocate);
    void uploadFloats(const std::vector<float>& rgba, GLint internalFormat);

    GLuint texture_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    std::uint32_t hardwareWidth_ = 0, hardwareHeight_ = 0;
};

}  // namespace orin::host
