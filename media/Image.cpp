/*
 * Converts RGBA8 pictures between straight and premultiplied alpha and lays them over a solid
 * colour. Conversions return copies. Opaque pixels are skipped because both forms agree there.
 * Unpremultiplying uses a 256x256 table that is built once, on first use.
 */
#include "media/Image.h"

#include <algorithm>
#include <array>

namespace orin::media {

Image::Image(std::uint32_t w, std::uint32_t h, bool premult)
    : width(w), height(h), premultiplied(premult), pixels(std::size_t(w) * h * 4, 0) {}

std::uint8_t premultiplyChannel(std::uint8_t c, std::uint8_t a) {
    // Adding 127 before dividing rounds to the nearest value: c 200 and a 128 give (25600+127)/255
    // = 100.
    return std::uint8_t((unsigned(c) * a + 127) / 255);
}

std::uint8_t unpremultiplyChannel(std::uint8_t p, std::uint8_t a) {
    if (a == 0) return 0;
    // Adding a/2 rounds the quotient: p 100 and a 128 give (25500+64)/128 = 199. The clamp covers
    // p greater than a.
    return std::uint8_t(std::min(255u, (unsigned(p) * 255 + a / 2) / a));
}

Image toPremultiplied(const Image& image) {
    Image out = image;
    if (image.premultiplied) return out;
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
        const std::uint8_t a = out.pixels[i + 3];
        if (a == 255) continue;  // both forms agree where opaque
        for (int c = 0; c < 3; ++c) out.pixels[i + c] = premultiplyChannel(out.pixels[i + c], a);
    }
    out.premultiplied = true;
    return out;
}

namespace {

// unpremultiplyChannel for every alpha and value, looked up instead of
// divided: the PNG writers convert every frame a tool writes, and a 1080p
// frame is two million pixels (a division each channel cost about 30 ms).
struct UnpremultiplyTable {
    std::array<std::array<std::uint8_t, 256>, 256> byAlpha{};
    UnpremultiplyTable() {
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned p = 0; p < 256; ++p) byAlpha[a][p] = unpremultiplyChannel(std::uint8_t(p), std::uint8_t(a));
    }
};

}  // namespace

Image toStraight(const Image& image) {
    Image out = image;
    if (!image.premultiplied) return out;
    // As a static local, the 64 KiB table is built on the first call, thread-safely under C++11
    // rules.
    static const UnpremultiplyTable table;
    std::uint8_t* pixel = out.pixels.data();
    for (std::size_t i = 0; i < out.pixels.size(); i += 4, pixel += 4) {
        const std::uint8_t a = pixel[3];
        if (a == 255) continue;  // both forms agree where opaque
        const auto& straight = table.byAlpha[a];
        pixel[0] = straight[pixel[0]];
        pixel[1] = straight[pixel[1]];
        pixel[2] = straight[pixel[2]];
    }
    out.premultiplied = false;
    return out;
}

void layOverBackground(const Image& picture, const Colour& background, Image& opaque) {
    // The output buffer is reused across frames of the same size, so repeated calls do not
    // allocate.
    if (opaque.width != picture.width || opaque.height != picture.height) opaque = Image(picture.width, picture.height);
    opaque.premultiplied = true;
    const std::uint8_t* source = picture.pixels.data();
    std::uint8_t* out = opaque.pixels.data();
    for (std::size_t i = 0; i < opaque.pixels.size(); i += 4) {
        const std::uint8_t a = source[i + 3];
        const unsigned cover = 255u - a;
        for (int c = 0; c < 3; ++c) {
            const unsigned colour = picture.premultiplied ? source[i + c] : premultiplyChannel(source[i + c], a);
            // The background is weighted by 255 - a and rounded: a 0 gives the background itself,
            // and a 255 gives only the picture's colour. The min keeps a sum above 255 from
            // wrapping.
            out[i + c] = std::uint8_t(std::min(255u, colour + (background[c] * cover + 127) / 255));
        }
        out[i + 3] = 255;
    }
}

}  // namespace orin::media
