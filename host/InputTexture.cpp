#include "host/InputTexture.h"

#include <cstring>
#include <utility>
#include <vector>

#include "host/HostError.h"

namespace orin::host {
namespace {

std::uint32_t nextPowerOfTwo(std::uint32_t value) {
    std::uint32_t p = 1;
    while (p < value) p <<= 1;
    return p;
}

void checkTextureSize(std::uint64_t width, std::uint64_t height) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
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

InputTexture InputTexture::fromImage(const media::Image& image, std::uint32_t padX, std::uint32_t padY) {
    if (image.empty()) throw HostError("input texture: the image is empty");
    const std::uint64_t hardwareWidth = std::uint64_t(image.width) + padX;
    const std::uint64_t hardwareHeight = std::uint64_t(image.height) + padY;
    checkTextureSize(hardwareWidth, hardwareHeight);
    InputTexture texture;
    texture.width_ = image.width;
    texture.height_ = image.height;
    texture.hardwareWidth_ = std::uint32_t(hardwareWidth);
    texture.hardwareHeight_ = std::uint32_t(hardwareHeight);
    glGenTextures(1, &texture.texture_);
    texture.upload(image, true);
    return texture;
}

InputTexture InputTexture::fromImagePowerOfTwo(const media::Image& image) {
    return fromImage(image, nextPowerOfTwo(image.width) - image.width, nextPowerOfTwo(image.height) - image.height);
}

InputTexture InputTexture::fromFloats(std::uint32_t width, std::uint32_t height, const std::vector<float>& rgba,
                                      FloatTexels format) {
    if (width == 0 || height == 0) throw HostError("input texture: the picture is empty");
    checkTextureSize(width, height);
    InputTexture texture;
    texture.width_ = texture.hardwareWidth_ = width;
    texture.height_ = texture.hardwareHeight_ = height;
    glGenTextures(1, &texture.texture_);
    texture.uploadFloats(rgba, format == FloatTexels::RGBA16F ? GL_RGBA16F : GL_RGBA32F);
    return texture;
}

InputTexture::InputTexture(InputTexture&& other) noexcept { *this = std::move(other); }

InputTexture& InputTexture::operator=(InputTexture&& other) noexcept {
    if (this != &other) {
        if (texture_) glDeleteTextures(1, &texture_);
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
    upload(image, false);
}

void InputTexture::updateFloats(const std::vector<float>& rgba) { uploadFloats(rgba, 0); }

void InputTexture::upload(const media::Image& image, bool allocate) {
    const media::Image premultiplied = media::toPremultiplied(image);
    // Build the whole hardware-size texel block: padding first, then the
    // picture's rows bottom-up into the bottom-left corner.
    std::vector<std::uint8_t> texels(std::size_t(hardwareWidth_) * hardwareHeight_ * 4);
    for (std::size_t i = 0; i < texels.size(); i += 4) std::memcpy(&texels[i], kPaddingColour, 4);
    for (std::uint32_t y = 0; y < height_; ++y) {
        const std::uint32_t glRow = height_ - 1 - y;
        std::memcpy(&texels[std::size_t(glRow) * hardwareWidth_ * 4], premultiplied.at(0, y), premultiplied.rowBytes());
    }
    // Host resting state: unit 0 active, nothing bound afterwards.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (allocate) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(hardwareWidth_), GLsizei(hardwareHeight_), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, texels.data());
        setInputSampling();
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(hardwareWidth_), GLsizei(hardwareHeight_), GL_RGBA,
                        GL_UNSIGNED_BYTE, texels.data());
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
    for (std::uint32_t y = 0; y < height_; ++y)
        std::memcpy(&rows[std::size_t(height_ - 1 - y) * rowValues], &rgba[std::size_t(y) * rowValues],
                    rowValues * sizeof(float));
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
    return ffgl::FFGLTextureStruct{width_, height_, hardwareWidth_, hardwareHeight_, texture_};
}

}  // namespace orin::host
