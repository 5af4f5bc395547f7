/*
 * Builds GL input textures from Images, prepared TexelBlocks or float values, and replaces their
 * contents later. Work is split in two: prepareTexels makes the padded, premultiplied,
 * bottom-first texel buffer without GL, and fromTexels or update copies it in through upload.
 * Creation allocates storage with glTexImage2D and sets the sampling; updates reuse that storage
 * with glTexSubImage2D, so their layout must match exactly. Every upload binds on unit 0 and
 * unbinds afterwards, leaving the host's resting state.
 */
#include "host/InputTexture.h"

#include <cstring>
#include <utility>
#include <vector>

#include "host/HostError.h"

namespace orin::host {
namespace {

// Smallest power of two not below value: 320 gives 512, 256 stays 256, 0 and 1 give 1.
std::uint32_t nextPowerOfTwo(std::uint32_t value) {
    std::uint32_t p = 1;
    while (p < value) p <<= 1;
    return p;
}

void checkTextureSize(std::uint64_t width, std::uint64_t height) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The sizes arrive as 64-bit values so a padded size that would wrap in 32 bits still fails
    // here.
    if (width > std::uint64_t(maxSize) || height > std::uint64_t(maxSize))
        throw HostError("input texture: " + std::to_string(width) + "x" + std::to_string(height) +
                        " exceeds GL_MAX_TEXTURE_SIZE " + std::to_string(maxSize));
}

// Linear, clamped to edge, one level: how the host samples every input.
void setInputSampling() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

}  // namespace

TexelBlock InputTexture::prepareTexels(const media::Image& image, std::uint32_t padX, std::uint32_t padY) {
    if (image.empty()) throw HostError("input texture: the image is empty");
    TexelBlock block;
    block.width = image.width;
    block.height = image.height;
    // Example: a 320x180 picture padded by fromImagePowerOfTwo gets padX 192 and padY 76, so the
    // texture is 512x256.
    block.hardwareWidth = image.width + padX;
    block.hardwareHeight = image.height + padY;
    const std::size_t hardwareRow = std::size_t(block.hardwareWidth) * 4;
    block.texels.resize(hardwareRow * block.hardwareHeight);
    // The picture's rows bottom-up into the bottom-left corner, premultiplied
    // on the way when they are straight; the padding right of and above it.
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Picture row y lands at GL row height - 1 - y: with height 180, the top row (y 0) becomes
        // GL row 179 and the bottom row becomes GL row 0.
        std::uint8_t* row = &block.texels[std::size_t(image.height - 1 - y) * hardwareRow];
        const std::uint8_t* source = image.at(0, y);
        if (image.premultiplied) {
            std::memcpy(row, source, image.rowBytes());
        } else {
            for (std::size_t i = 0; i < image.rowBytes(); i += 4) {
                const std::uint8_t a = source[i + 3];
                for (int c = 0; c < 3; ++c) row[i + c] = media::premultiplyChannel(source[i + c], a);
                row[i + 3] = a;
            }
        }
        // Magenta fills the columns right of the picture in this row, from the end of the
        // picture's bytes to the end of the hardware row.
        for (std::size_t i = image.rowBytes(); i < hardwareRow; i += 4) std::memcpy(row + i, kPaddingColour, 4);
    }
    // Rows from the picture's height up to hardwareHeight sit above the picture and are padding in
    // full.
    for (std::size_t i = std::size_t(image.height) * hardwareRow; i < block.texels.size(); i += 4)
        std::memcpy(&block.texels[i], kPaddingColour, 4);
    return block;
}

std::uint32_t InputTexture::powerOfTwoPadding(std::uint32_t side) { return nextPowerOfTwo(side) - side; }

InputTexture InputTexture::fromTexels(const TexelBlock& block) {
    if (block.width == 0 || block.height == 0) throw HostError("input texture: the image is empty");
    // Checked before any texture name is generated, so an oversized block throws without creating
    // a GL object.
    checkTextureSize(block.hardwareWidth, block.hardwareHeight);
    InputTexture texture;
    texture.width_ = block.width;
    texture.height_ = block.height;
    texture.hardwareWidth_ = block.hardwareWidth;
    texture.hardwareHeight_ = block.hardwareHeight;
    glGenTextures(1, &texture.texture_);
    // allocate true makes upload create the storage at hardware size and set linear, clamped,
    // one-level sampling.
    texture.upload(block, true);
    return texture;
}

InputTexture InputTexture::fromImage(const media::Image& image, std::uint32_t padX, std::uint32_t padY) {
    if (image.empty()) throw HostError("input texture: the image is empty");
    // Checked on the padded size before prepareTexels builds the CPU buffer, so a texture GL would
    // refuse is rejected without allocating it.
    checkTextureSize(std::uint64_t(image.width) + padX, std::uint64_t(image.height) + padY);
    return fromTexels(prepareTexels(image, padX, padY));
}

InputTexture InputTexture::fromImagePowerOfTwo(const media::Image& image) {
    return fromImage(image, powerOfTwoPadding(image.width), powerOfTwoPadding(image.height));
}

InputTexture InputTexture::fromFloats(std::uint32_t width, std::uint32_t height, const std::vector<float>& rgba,
                                      FloatTexels format) {
    // Float inputs have no padding, so hardware size equals picture size.
    if (width == 0 || height == 0) throw HostError("input texture: the picture is empty");
    checkTextureSize(width, height);
    InputTexture texture;
    texture.width_ = texture.hardwareWidth_ = width;
    texture.height_ = texture.hardwareHeight_ = height;
    glGenTextures(1, &texture.texture_);
    // A non-zero internal format makes uploadFloats allocate storage instead of replacing it.
    texture.uploadFloats(rgba, format == FloatTexels::RGBA16F ? GL_RGBA16F : GL_RGBA32F);
    return texture;
}

// Members start at zero, so the assignment deletes nothing before taking over the other texture.
InputTexture::InputTexture(InputTexture&& other) noexcept { *this = std::move(other); }

InputTexture& InputTexture::operator=(InputTexture&& other) noexcept {
    if (this != &other) {
        if (texture_) glDeleteTextures(1, &texture_);
        // The source keeps its sizes but drops its texture name, so its destructor deletes
        // nothing.
        texture_ = std::exchange(other.texture_, 0);
        width_ = other.width_;
        height_ = other.height_;
        hardwareWidth_ = other.hardwareWidth_;
        hardwareHeight_ = other.hardwareHeight_;
    }
    return *this;
}

InputTexture::~InputTexture() {
    if (texture_) glDeleteTextures(1, &texture_);
}

void InputTexture::update(const media::Image& image) {
    if (image.width != width_ || image.height != height_)
        throw HostError("input texture: update with a " + std::to_string(image.width) + "x" +
                        std::to_string(image.height) + " picture, the texture holds " + std::to_string(width_) +
                        "x" + std::to_string(height_));
    // The padding is recovered from the stored sizes, giving the same hardware layout the texture
    // was created with.
    upload(prepareTexels(image, hardwareWidth_ - width_, hardwareHeight_ - height_), false);
}

void InputTexture::update(const TexelBlock& block) {
    // The texel size is checked as well because glTexSubImage2D reads hardwareWidth *
    // hardwareHeight * 4 bytes from the buffer.
    if (block.width != width_ || block.height != height_ || block.hardwareWidth != hardwareWidth_ ||
        block.hardwareHeight != hardwareHeight_ ||
        block.texels.size() != std::size_t(hardwareWidth_) * hardwareHeight_ * 4)
        throw HostError("input texture: update with texels of a " + std::to_string(block.width) + "x" +
                        std::to_string(block.height) + " picture in " + std::to_string(block.hardwareWidth) + "x" +
                        std::to_string(block.hardwareHeight) + ", the texture holds " + std::to_string(width_) +
                        "x" + std::to_string(height_) + " in " + std::to_string(hardwareWidth_) + "x" +
                        std::to_string(hardwareHeight_));
    upload(block, false);
}

// Passing 0 selects the sub-image path; the value count is checked against the stored size inside
// uploadFloats.
void InputTexture::updateFloats(const std::vector<float>& rgba) { uploadFloats(rgba, 0); }

void InputTexture::upload(const TexelBlock& block, bool allocate) {
    // Host resting state: unit 0 active, nothing bound afterwards.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (allocate) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(hardwareWidth_), GLsizei(hardwareHeight_), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, block.texels.data());
        setInputSampling();
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(hardwareWidth_), GLsizei(hardwareHeight_), GL_RGBA,
                        GL_UNSIGNED_BYTE, block.texels.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// internalFormat 0 replaces the values of the texture as it is.
void InputTexture::uploadFloats(const std::vector<float>& rgba, GLint internalFormat) {
    const std::size_t rowValues = std::size_t(width_) * 4;
    if (rgba.size() != rowValues * height_)
        throw HostError("input texture: " + std::to_string(rgba.size()) + " float values for a " +
                        std::to_string(width_) + "x" + std::to_string(height_) + " picture");
    std::vector<float> rows(rgba.size());
    media::flipRows(rgba.data(), rows.data(), rowValues, height_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (internalFormat != 0) {
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, GLsizei(width_), GLsizei(height_), 0, GL_RGBA, GL_FLOAT,
                     rows.data());
        setInputSampling();
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width_), GLsizei(height_), GL_RGBA, GL_FLOAT, rows.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

ffgl::FFGLTextureStruct InputTexture::description() const {
    // Aggregate order: picture width and height, then hardware width and height, then the texture
    // name.
    return ffgl::FFGLTextureStruct{width_, height_, hardwareWidth_, hardwareHeight_, texture_};
}

}  // namespace orin::host
