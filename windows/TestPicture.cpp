/*
 * Builds the host side of a frame and judges what the plugin drew. PaddedInputTexture writes the
 * picture into the bottom-left of a zeroed, larger texture; HostFramebuffer is the target the
 * plugin draws into, and it reads that target back; compareWithInput recomputes the input's luma
 * from the same colour formula instead of reading the texture. GL objects are made and deleted in
 * the current context, so none may outlive it.
 */
#include "TestPicture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orin::winhost {
namespace {

// The input picture: opaque, premultiplied, with luma rising left to right
// and bottom to top, and never dark, so every part of it should show.
void pictureColour(PictureSize picture, unsigned x, unsigned y, double rgb[3]) {
    // Pixel centres keep u and v inside (0, 1): with a width of 4, x = 0 gives 0.125 and x = 3
    // gives 0.875.
    const double u = (x + 0.5) / picture.width;
    const double v = (y + 0.5) / picture.height;
    rgb[0] = 0.30 + 0.65 * u;
    rgb[1] = 0.30 + 0.45 * v;
    // Blue stays within 0.20 to 0.90, adding detail without any channel reaching zero.
    rgb[2] = 0.55 + 0.35 * std::sin(6.0 * u) * std::sin(4.0 * v);
}

// The same Rec. 709 weights serve input and read-back, so their lumas compare directly.
double lumaOf(const double rgb[3]) { return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]; }

std::uint8_t toByte(double value) {
    // Clamped, then rounded half away from zero: 0.5 gives 127.5, stored as 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

double Rgba8Image::luma(unsigned x, unsigned y) const {
    // Rows are tightly packed, four bytes per pixel; the size_t cast keeps the offset from
    // overflowing unsigned arithmetic.
    const std::uint8_t* pixel = &pixels[(static_cast<size_t>(y) * size.width + x) * 4];
    const double rgb[3] = {pixel[0] / 255.0, pixel[1] / 255.0, pixel[2] / 255.0};
    return lumaOf(rgb);
}

PaddedInputTexture::PaddedInputTexture(PictureSize picture, PictureSize hardware)
    : picture_(picture), hardware_(hardware) {
    // Zero-filled, so the padding the loops never touch stays transparent black.
    std::vector<std::uint8_t> texels(static_cast<size_t>(hardware.width) * hardware.height * 4, 0);
    for (unsigned y = 0; y < picture.height; ++y) {
        for (unsigned x = 0; x < picture.width; ++x) {
            double rgb[3];
            pictureColour(picture, x, y, rgb);
            // Strided by the hardware width, which puts the picture at the bottom-left, as GL's
            // first row is the bottom one.
            std::uint8_t* texel = &texels[(static_cast<size_t>(y) * hardware.width + x) * 4];
            texel[0] = toByte(rgb[0]);
            texel[1] = toByte(rgb[1]);
            texel[2] = toByte(rgb[2]);
            texel[3] = 255;
        }
    }
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(hardware.width),
                 static_cast<GLsizei>(hardware.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

PaddedInputTexture::~PaddedInputTexture() { glDeleteTextures(1, &texture_); }

double PaddedInputTexture::pictureLuma(unsigned x, unsigned y) const {
    double rgb[3];
    pictureColour(picture_, x, y, rgb);
    return lumaOf(rgb);
}

HostFramebuffer::HostFramebuffer(PictureSize size) : size_(size) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Allocated without data; bindAndClear gives it defined contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height),
                 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

HostFramebuffer::~HostFramebuffer() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
}

void HostFramebuffer::bindAndClear() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, static_cast<GLsizei>(size_.width), static_cast<GLsizei>(size_.height));
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

Rgba8Image HostFramebuffer::read() const {
    Rgba8Image image;
    image.size = size_;
    image.pixels.assign(static_cast<size_t>(size_.width) * size_.height * 4, 0);
    // Only the read binding changes, and rows come back bottom first, matching Rgba8Image.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glReadPixels(0, 0, static_cast<GLsizei>(size_.width), static_cast<GLsizei>(size_.height), GL_RGBA,
                 GL_UNSIGNED_BYTE, image.pixels.data());
    return image;
}

PictureComparison compareWithInput(const Rgba8Image& output, const PaddedInputTexture& input) {
    // Only the overlap of output and picture is compared, so mismatched sizes never index out of
    // range.
    const unsigned width = std::min(output.size.width, input.picture().width);
    const unsigned height = std::min(output.size.height, input.picture().height);
    PictureComparison result{0.0, 0.0, 0.0};
    // An empty overlap answers zeros instead of dividing by zero below.
    if (width == 0 || height == 0) return result;

    // Bands: four columns by two rows. Sampling the padding instead of the
    // picture (ignoring the hardware size) leaves the right or top band dark.
    constexpr unsigned kColumns = 4, kRows = 2;
    double bandSum[kColumns * kRows] = {};
    unsigned bandCount[kColumns * kRows] = {};
    unsigned covered = 0;
    double sumOut = 0, sumIn = 0, sumOutOut = 0, sumInIn = 0, sumOutIn = 0;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &output.pixels[(static_cast<size_t>(y) * output.size.width + x) * 4];
            // Covered means any byte differs from the cleared transparent black.
            if (pixel[0] | pixel[1] | pixel[2] | pixel[3]) ++covered;
            const double out = output.luma(x, y);
            const double in = input.pictureLuma(x, y);
            // For a 100 by 50 overlap, x = 60, y = 30 gives row 30 * 2 / 50 = 1 and column 60 * 4
            // / 100 = 2, so band 6.
            const unsigned band = (y * kRows / height) * kColumns + x * kColumns / width;
            bandSum[band] += out;
            ++bandCount[band];
            sumOut += out;
            sumIn += in;
            sumOutOut += out * out;
            sumInIn += in * in;
            sumOutIn += out * in;
        }
    }
    const double n = static_cast<double>(width) * height;
    result.coveredFraction = covered / n;
    const double meanOut = sumOut / n;
    // Starting from the mean caps the ratio at 1; bands that got no pixels, possible when the
    // overlap is narrower than four or shorter than two, are skipped.
    double darkest = meanOut;
    for (unsigned band = 0; band < kColumns * kRows; ++band)
        if (bandCount[band] > 0) darkest = std::min(darkest, bandSum[band] / bandCount[band]);
    // An all-black output gives 0 rather than dividing by zero.
    result.darkestBandRatio = meanOut > 0 ? darkest / meanOut : 0.0;
    // Population covariance and variances from the running sums.
    const double covariance = sumOutIn / n - meanOut * (sumIn / n);
    const double varianceOut = sumOutOut / n - meanOut * meanOut;
    const double varianceIn = sumInIn / n - (sumIn / n) * (sumIn / n);
    result.lumaCorrelation =
        (varianceOut > 1e-12 && varianceIn > 1e-12) ? covariance / std::sqrt(varianceOut * varianceIn) : 0.0;
    return result;
}

std::string PictureComparison::describe() const {
    char text[160];
    std::snprintf(text, sizeof text, "covered %.3f, darkest band %.3f of mean luma, luma correlation %.3f",
                  coveredFraction, darkestBandRatio, lumaCorrelation);
    return text;
}

}  // namespace orin::winhost
