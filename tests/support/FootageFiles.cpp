/*
 * Test-made footage: PNG files of any colour type, bit depth and tRNS, written through libpng from
 * a PngPicture; the RGBA8 picture a correct reader should produce from the same samples; JPEGs
 * through libjpeg; and PNGs assembled chunk by chunk with zlib, so a file can declare a size its
 * data does not hold. writePngPicture and expectedPicture read one PngPicture with the same
 * channel layout (channelsOf) and the same sample order, row by row from the top, so a test writes
 * a file, decodes it and compares the result with expectedPicture. The byte helpers and
 * appendChunk let tests damage or build files at the level of bytes.
 */
#include "support/FootageFiles.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

namespace orin::testing {
namespace {

// Samples per pixel in PngPicture::samples; a palette pixel is one index, and the default case
// covers RGBA.
int channelsOf(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE: return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        default: return 4;
    }
}

// A sample of `depth` bits as 8 bits: 16 scaled with rounding (as
// png_set_scale_16), lower depths by bit replication (as the PNG rules).
std::uint8_t to8(std::uint32_t value, int depth) {
    // Rounded rather than truncated: 32768 gives (8355840 + 32767) / 65535 = 128, and 65535 gives
    // 255.
    if (depth == 16) return std::uint8_t((value * 255 + 32767) / 65535);
    if (depth == 8) return std::uint8_t(value);
    std::uint32_t out = 0;
    // Repeats the value's bits from the top of the byte downwards. Depth 2, value 2 (binary 10):
    // shifts 6, 4, 2, 0 give 128 + 32 + 8 + 2 = 170.
    for (int shift = 8 - depth; shift > -depth; shift -= depth) out |= shift >= 0 ? value << shift : value >> -shift;
    return std::uint8_t(out & 0xFF);
}

void append32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    // Big-endian, as PNG stores chunk lengths, sizes and CRCs.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(std::uint8_t(value >> shift));
}

}  // namespace

void writePngPicture(const std::string& path, const PngPicture& p) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colourType,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Entries are taken as whole triples only, so trailing bytes that do not make up a full entry
    // are dropped.
    if (p.colourType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> palette;
        for (std::size_t i = 0; i + 2 < p.paletteRgb.size(); i += 3)
            palette.push_back({p.paletteRgb[i], p.paletteRgb[i + 1], p.paletteRgb[i + 2]});
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (!p.paletteAlpha.empty())
            png_set_tRNS(png, info, p.paletteAlpha.data(), int(p.paletteAlpha.size()), nullptr);
    } else if (!p.transparent.empty()) {
        png_color_16 colour{};
        // A grey file's tRNS uses only transparent[0], while an RGB file's uses the first three
        // entries.
        if (p.colourType == PNG_COLOR_TYPE_GRAY) {
            colour.gray = p.transparent[0];
        } else {
            colour.red = p.transparent[0];
            colour.green = p.transparent[1];
            colour.blue = p.transparent[2];
        }
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    // Each 16-bit sample is pushed low byte first below, and the swap makes libpng write it in the
    // big-endian order PNG requires.
    if (p.bitDepth == 16) png_set_swap(png);  // rows below are little-endian 16-bit
    // Rows hold one sample per byte even below 8 bits, and libpng packs them into the depth's bit
    // fields.
    if (p.bitDepth < 8) png_set_packing(png);
    const int channels = channelsOf(p.colourType);
    const std::size_t rowSamples = std::size_t(p.width) * channels;
    std::vector<std::vector<png_byte>> rows(p.height);
    std::vector<png_bytep> pointers;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        for (std::size_t i = 0; i < rowSamples; ++i) {
            // samples must hold width * height * channels values, or this reads past its end.
            const std::uint32_t value = p.samples[y * rowSamples + i];
            rows[y].push_back(png_byte(value & 0xFF));
            if (p.bitDepth == 16) rows[y].push_back(png_byte(value >> 8));
        }
        pointers.push_back(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

media::Image expectedPicture(const PngPicture& p) {
    media::Image straight(p.width, p.height, false);
    const int channels = channelsOf(p.colourType);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const std::uint32_t* s = &p.samples[(std::size_t(y) * p.width + x) * channels];
            std::uint8_t* out = straight.at(x, y);
            switch (p.colourType) {
                case PNG_COLOR_TYPE_PALETTE:
                    for (int c = 0; c < 3; ++c) out[c] = p.paletteRgb[s[0] * 3 + c];
                    // Palette entries beyond the end of the tRNS list are opaque.
                    out[3] = s[0] < p.paletteAlpha.size() ? p.paletteAlpha[s[0]] : 255;
                    break;
                case PNG_COLOR_TYPE_GRAY:
                    out[0] = out[1] = out[2] = to8(s[0], p.bitDepth);
                    // Transparency is matched on the raw sample before scaling, as the PNG rules
                    // do.
                    out[3] = !p.transparent.empty() && s[0] == p.transparent[0] ? 0 : 255;
                    break;
                case PNG_COLOR_TYPE_GRAY_ALPHA:
                    out[0] = out[1] = out[2] = to8(s[0], p.bitDepth);
                    out[3] = to8(s[1], p.bitDepth);
                    break;
                case PNG_COLOR_TYPE_RGB:
                    for (int c = 0; c < 3; ++c) out[c] = to8(s[c], p.bitDepth);
                    out[3] = !p.transparent.empty() && s[0] == p.transparent[0] && s[1] == p.transparent[1] &&
                                     s[2] == p.transparent[2]
                                 ? 0
                                 : 255;
                    break;
                default:
                    for (int c = 0; c < 4; ++c) out[c] = to8(s[c], p.bitDepth);
            }
        }
    // Worked out straight, then premultiplied to match the decoder's output.
    return media::toPremultiplied(straight);
}

void writeJpeg(const std::string& path, const media::Image& picture, bool grey) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = picture.width;
    info.image_height = picture.height;
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    // Must follow jpeg_set_defaults, which would otherwise reset the sampling factors; factor 1 on
    // every component means no chroma subsampling.
    for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(picture.width) * info.input_components);
    while (info.next_scanline < info.image_height) {
        for (std::uint32_t x = 0; x < picture.width; ++x)
            for (int c = 0; c < info.input_components; ++c)
                row[x * info.input_components + c] = picture.at(x, info.next_scanline)[c];
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

media::Image markedPicture(std::uint32_t width, std::uint32_t height, std::uint8_t mark) {
    media::Image image(width, height);
    // Bytes 0 to 3 are the first pixel's RGBA; width and height must be at least 1.
    image.pixels[0] = mark;
    image.pixels[3] = 255;
    return image;
}

media::Image busyPicture(std::uint32_t width, std::uint32_t height, int index) {
    media::Image picture(width, height, true);
    // The seed depends on index, so each index gives a different picture.
    std::uint32_t state = 2166136261u + std::uint32_t(index) * 16777619u;
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            state = state * 1664525u + 1013904223u;
            // The top byte of the state is used because the low bits of a step of this form repeat
            // after short periods.
            picture.pixels[i + std::size_t(c)] = std::uint8_t(state >> 24);
        }
        picture.pixels[i + 3] = 255;
    }
    return picture;
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void appendChunk(std::vector<std::uint8_t>& bytes, const char* type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> chunk(type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    append32(bytes, std::uint32_t(data.size()));
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    // The length counts only the data, while the CRC covers the type and the data.
    append32(bytes, std::uint32_t(crc32(0, chunk.data(), uInt(chunk.size()))));
}

void writePngWithDeclaredSize(const std::string& path, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    append32(header, width);
    append32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    appendChunk(bytes, "IHDR", header);
    // A single all-zero scanline: filter byte 0 (none) and one transparent black RGBA pixel, far
    // less than the declared size needs.
    const std::vector<std::uint8_t> row(5, 0);  // one filter byte and one pixel
    // compressBound guarantees room for compress to succeed; the vector is then cut to the real
    // size.
    std::vector<std::uint8_t> packed(compressBound(uLong(row.size())));
    uLongf size = uLongf(packed.size());
    // zlib's compress writes the zlib stream format that IDAT holds.
    compress(packed.data(), &size, row.data(), uLong(row.size()));
    packed.resize(size);
    appendChunk(bytes, "IDAT", packed);
    appendChunk(bytes, "IEND", {});
    writeBytes(path, bytes);
}

}  // namespace orin::testing
