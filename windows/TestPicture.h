// The host side of a frame: a padded input texture holding a known picture,
// the host's own framebuffer the plugin draws into, and the read-back of what
// it drew. Owned here and deleted explicitly while the context is current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orin::winhost {

struct PictureSize {
    unsigned width;
    unsigned height;
};

// An RGBA8 picture read back from the GL, bottom row first.
struct Rgba8Image {
    PictureSize size{};
    std::vector<std::uint8_t> pixels;

    // Luma (0..1) of pixel (x, y).
    double luma(unsigned x, unsigned y) const;
};

// The input: a `picture`-sized image at the bottom-left of a larger
// `hardware`-sized texture whose padding is transparent black, as hosts that
// round textures up to powers of two hand it over.
class PaddedInputTexture {
public:
    PaddedInputTexture(PictureSize picture, PictureSize hardware);
    ~PaddedInputTexture();
    PaddedInputTexture(const PaddedInputTexture&) = delete;
    PaddedInputTexture& operator=(const PaddedInputTexture&) = delete;

    unsigned handle() const { return texture_; }
    PictureSize picture() const { return picture_; }
    PictureSize hardware() const { return hardware_; }
    // Luma of the picture at (x, y), for comparison with the output.
    double pictureLuma(unsigned x, unsigned y) const;

private:
    PictureSize picture_;
    PictureSize hardware_;
    unsigned texture_ = 0;
};

// A framebuffer with one RGBA8 colour texture, standing in for the host's
// render target (never framebuffer 0, so a plugin that rebinds 0 is caught).
class HostFramebuffer {
public:
    explicit HostFramebuffer(PictureSize size);
    ~HostFramebuffer();
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;

    bool complete() const { return complete_; }
    unsigned framebuffer() const { return framebuffer_; }
    PictureSize size() const { return size_; }

    // Binds this framebuffer for drawing and reading, sets the viewport to
    // all of it and clears it to transparent black.
    void bindAndClear() const;
    Rgba8Image read() const;

private:
    PictureSize size_;
    unsigned texture_ = 0;
    unsigned framebuffer_ = 0;
    bool complete_ = false;
};

// How far the output shows the input picture. A blank output, a flat one or
// one that shows the input's padding instead of the picture all fail.
struct PictureComparison {
    double coveredFraction;   // output pixels that are not transparent black
    double darkestBandRatio;  // mean luma of the darkest eighth of the frame / overall mean luma
    double lumaCorrelation;   // Pearson correlation of output and input luma
    std::string describe() const;
};
PictureComparison compareWithInput(const Rgba8Image& output, const PaddedInputTexture& input);

}  // namespace orin::winhost
