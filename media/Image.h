// An RGBA8 picture in CPU memory, the currency between PNG files, the demo
// performer, input textures and host framebuffer readback.
//
// Row convention: rows are stored TOP ROW FIRST, as in PNG files and as a
// person looks at the picture. GL textures keep the bottom row first, so
// InputTexture flips rows on upload and HostFramebuffer flips them on readback;
// code that only uses Image never sees the GL order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orin::media {

// Largest width or height of a picture the readers and tools accept:
// files declare their size, and buffers are allocated from it.
constexpr std::uint32_t kMaxImageSide = 16384;

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // True when colour is already multiplied by alpha (what GL textures and
    // the plugin use); false for straight alpha (what PNG files store).
    bool premultiplied = false;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, RGBA

    Image() = default;
    // A transparent black picture.
    Image(std::uint32_t width, std::uint32_t height, bool premultiplied = false);

    bool empty() const { return width == 0 || height == 0; }
    std::size_t rowBytes() const { return std::size_t(width) * 4; }
    // Pixel at column x, row y counted from the TOP.
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return &pixels[(std::size_t(y) * width + x) * 4]; }
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return &pixels[(std::size_t(y) * width + x) * 4];
    }
};

// Rounded c * a / 255: the premultiplied value of channel c at alpha a.
std::uint8_t premultiplyChannel(std::uint8_t c, std::uint8_t a);
// Rounded p * 255 / a, clamped to 255; 0 when a is 0.
std::uint8_t unpremultiplyChannel(std::uint8_t p, std::uint8_t a);

// Copies converted to the other alpha form; a copy as it is when the
// picture already has that form.
Image toPremultiplied(const Image& image);
Image toStraight(const Image& image);

// An opaque colour: red, green, blue.
using Colour = std::array<std::uint8_t, 3>;

// The picture laid over an opaque background, c + b * (1 - a) per channel,
// into `opaque` (premultiplied, alpha 255 everywhere; reallocated only when
// its size differs). A straight picture is premultiplied on the way.
void layOverBackground(const Image& picture, const Colour& background, Image& opaque);

// The one row flip between Image's top-first order and GL's bottom-first
// order: `rows` rows of `rowLength` values from `from` into `to`, the last
// row first. `from` and `to` may be the same buffer (the rows are then
// swapped in place); otherwise they must not overlap.
template <typename Value>
void flipRows(const Value* from, Value* to, std::size_t rowLength, std::uint32_t rows) {
    if (from == to) {
        for (std::uint32_t top = 0, bottom = rows ? rows - 1 : 0; top < bottom; ++top, --bottom)
            std::swap_ranges(to + top * rowLength, to + (top + 1) * rowLength, to + bottom * rowLength);
        return;
    }
    for (std::uint32_t row = 0; row < rows; ++row)
        std::copy_n(from + std::size_t(rows - 1 - row) * rowLength, rowLength, to + std::size_t(row) * rowLength);
}

// Reverses the row order of `values` in place.
template <typename Value>
void flipRows(std::vector<Value>& values, std::size_t rowLength, std::uint32_t rows) {
    flipRows(values.data(), values.data(), rowLength, rows);
}

}  // namespace orin::media
