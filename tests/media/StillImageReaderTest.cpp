// Still input: PNG of every colour type and bit depth and JPEG come out as
// premultiplied RGBA8, opaque where the file has no alpha; damaged and
// oversized files are refused with the file and the cause named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include "support/FootageFiles.h"
#include "support/TempFolder.h"
#include "media/MediaError.h"
#include "media/PngIO.h"
#include "media/StillImageReader.h"

namespace orin::testing {
namespace {

using media::readStillImage;
using ::testing::HasSubstr;

// Sample values that reach every corner of a depth: 0, the top, and ones in
// between, cycling with the position.
std::vector<std::uint32_t> samplesFor(std::uint32_t count, int depth, std::uint32_t seed) {
    // top is the largest sample a depth can hold, 2^depth - 1: depth 1 gives 1, depth 4 gives 15
    // and depth 16 gives 65535.
    const std::uint32_t top = (1u << depth) - 1;
    std::vector<std::uint32_t> samples(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The arithmetic is unsigned, so it wraps modulo 2^32 before the low seven bits are
        // shifted away. The seed shifts the whole sequence, so callers passing different seeds get
        // different values.
        const std::uint32_t step = (i * 2654435761u + seed * 40503u) >> 7;
        // Positions 0, 5, 10… hold 0 and positions 1, 6, 11… hold top, so both extremes of the
        // depth always appear. The rest are folded into 0..top; at depth 1 that leaves only 0 or
        // 1.
        samples[i] = i % 5 == 0 ? 0 : i % 5 == 1 ? top : step % (top + 1);
    }
    return samples;
}

// One PNG layout to write and read back; name becomes the test's name.
struct StillCase {
    const char* name;
    int colourType;
    int bitDepth;
    bool transparencyChunk;  // tRNS: palette alphas, or a transparent grey/RGB colour
    bool interlaced;
};

// Fills a PngPicture for the case with samples interleaved per pixel, width × height × channels of
// them, or one palette index per pixel.
PngPicture pictureFor(const StillCase& c, std::uint32_t width, std::uint32_t height) {
    PngPicture p;
    p.width = width;
    p.height = height;
    p.colourType = c.colourType;
    p.bitDepth = c.bitDepth;
    p.interlaced = c.interlaced;
    // A palette pixel is a single index. Every colour type not matched earlier falls through to 4
    // channels.
    const int channels = c.colourType == PNG_COLOR_TYPE_GRAY || c.colourType == PNG_COLOR_TYPE_PALETTE ? 1
                         : c.colourType == PNG_COLOR_TYPE_GRAY_ALPHA                                   ? 2
                         : c.colourType == PNG_COLOR_TYPE_RGB                                          ? 3
                                                                                                       : 4;
    if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
        // min caps the palette at 16 entries, so Palette8 uses only indices 0..15 and Palette2
        // uses 4. Samples drawn at full depth are reduced modulo entries so that every index names
        // an entry.
        const std::uint32_t entries = 1u << std::min(c.bitDepth, 4);
        p.samples = samplesFor(width * height, c.bitDepth, 7);
        for (auto& index : p.samples) index %= entries;
        for (std::uint32_t i = 0; i < entries; ++i) {
            // The uint8_t casts wrap: entry 15 becomes 555 → 43, 255 - 165 = 90, and 1350 → 70.
            p.paletteRgb.insert(p.paletteRgb.end(), {std::uint8_t(i * 37), std::uint8_t(255 - i * 11), std::uint8_t(i * 90)});
            // Fewer alphas than entries: the rest are opaque.
            if (c.transparencyChunk && i + 1 < entries) p.paletteAlpha.push_back(std::uint8_t(i * 60));
        }
    } else {
        // Seeding with the colour type gives each type its own sample sequence.
        p.samples = samplesFor(width * height * channels, c.bitDepth, std::uint32_t(c.colourType));
        // Pixel 1 starts at sample index channels. For grey that is sample 1, which samplesFor
        // always sets to top, so the brightest grey is transparent and recurs at every fifth pixel
        // from 1.
        if (c.transparencyChunk) {
            // The colour of pixel (1, 0) is made transparent, wherever it recurs.
            for (int ch = 0; ch < channels; ++ch) p.transparent.push_back(std::uint16_t(p.samples[channels + ch]));
        }
    }
    return p;
}

// Parameterised by StillCase, one instance per entry below.
class PngColourType : public ::testing::TestWithParam<StillCase> {};

// 13 × 7 is deliberately odd. At depths below 8, each row ends partway through a byte: 13 one-bit
// pixels fill 2 bytes with 3 padding bits.
TEST_P(PngColourType, ComesOutAsPremultipliedRgba) {
    TempFolder folder;
    const PngPicture picture = pictureFor(GetParam(), 13, 7);
    writePngPicture(folder / "in.png", picture);
    const media::Image read = readStillImage(folder / "in.png");
    const media::Image expected = expectedPicture(picture);
    ASSERT_EQ(read.width, 13u);
    ASSERT_EQ(read.height, 7u);
    EXPECT_TRUE(read.premultiplied);
    // The whole buffer must match expectedPicture exactly, with no tolerance.
    EXPECT_EQ(read.pixels, expected.pixels);
}

// The cases cover grey at five depths; tRNS for grey, RGB and palette; and interlacing for Rgb8
// and Palette8.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngColourType,
    ::testing::Values(StillCase{"Grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
                      StillCase{"Grey2", PNG_COLOR_TYPE_GRAY, 2, false, false},
                      StillCase{"Grey4", PNG_COLOR_TYPE_GRAY, 4, false, false},
                      StillCase{"Grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
                      StillCase{"Grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
                      StillCase{"Grey8Transparent", PNG_COLOR_TYPE_GRAY, 8, true, false},
                      StillCase{"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
                      StillCase{"GreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
                      StillCase{"Rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
                      StillCase{"Rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
                      StillCase{"Rgb8Transparent", PNG_COLOR_TYPE_RGB, 8, true, false},
                      StillCase{"Rgb8Interlaced", PNG_COLOR_TYPE_RGB, 8, false, true},
                      StillCase{"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
                      StillCase{"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
                      StillCase{"Palette2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
                      StillCase{"Palette4Transparent", PNG_COLOR_TYPE_PALETTE, 4, true, false},
                      StillCase{"Palette8Transparent", PNG_COLOR_TYPE_PALETTE, 8, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Flat 8x8 blocks at quality 100 without chroma subsampling: the only loss
// left is the rounding of the colour conversion, within 1.
media::Image blocks(std::uint32_t width, std::uint32_t height) {
    media::Image picture(width, height, false);
    const std::uint8_t colours[][3] = {{200, 30, 30}, {20, 180, 60}, {40, 40, 220}, {250, 250, 250}, {0, 0, 0}, {128, 90, 10}};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // x/8 picks the block column, and y/8*3 shifts each block row by three colours. For 24
            // × 16 the top row is colours 0, 1, 2 and the bottom row is 3, 4, 5, so each colour
            // appears once.
            const auto* colour = colours[(x / 8 + y / 8 * 3) % 6];
            std::uint8_t* out = picture.at(x, y);
            // Alpha is 255, so straight and premultiplied values agree, and the JPEG comparison
            // needs no alpha handling.
            out[0] = colour[0], out[1] = colour[1], out[2] = colour[2], out[3] = 255;
        }
    return picture;
}

TEST(JpegStill, ColourAndGreyComeOutOpaqueWithinOneLevel) {
    TempFolder folder;
    const media::Image source = blocks(24, 16);
    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        // The grey pass overwrites the colour file at the same path.
        writeJpeg(folder / "in.jpg", source, grey);
        const media::Image read = readStillImage(folder / "in.jpg");
        ASSERT_EQ(read.width, 24u);
        ASSERT_EQ(read.height, 16u);
        int worst = 0;
        for (std::size_t i = 0; i < read.pixels.size(); ++i) {
            // Alpha bytes must be 255. In the grey pass, every colour channel is compared with the
            // source's red sample of that pixel (i - i % 4 is the pixel's first byte).
            const int want = i % 4 == 3 ? 255 : source.pixels[grey ? i - i % 4 : i];
            worst = std::max(worst, std::abs(int(read.pixels[i]) - want));
        }
        EXPECT_LE(worst, 1);
    }
}

// name selects how the file is spoiled, file is the name it is written under, and cause is text
// the error must contain.
struct Damage {
    const char* name;
    const char* file;
    const char* cause;
};

class DamagedStill : public ::testing::TestWithParam<Damage> {};

// Every damaged file is refused with its name and the cause.
TEST_P(DamagedStill, IsRefusedNamingTheFileAndTheCause) {
    TempFolder folder;
    // Valid PNG and JPEG files are made first and read back as bytes, so each case spoils a real
    // file.
    media::Image good = blocks(16, 16);
    media::writePng(folder / "good.png", good);
    writeJpeg(folder / "good.jpg", good, false);
    std::vector<std::uint8_t> png = readBytes(folder / "good.png");
    std::vector<std::uint8_t> jpeg = readBytes(folder / "good.jpg");

    const std::string name = GetParam().name;
    if (name == "PngBadChecksum") {
        // XOR with 0x40 flips a single bit of that checksum.
        png[png.size() - 13] ^= 0x40;  // the checksum of the last IDAT, before the 12-byte IEND
        writeBytes(folder / GetParam().file, png);
    } else if (name == "PngTruncated") {
        // Keeping only the first half of the bytes cuts the file off partway through.
        png.resize(png.size() / 2);
        writeBytes(folder / GetParam().file, png);
    } else if (name == "PngZeroSize") {
        writePngWithDeclaredSize(folder / GetParam().file, 0, 10);
    } else if (name == "PngHuge") {
        // 100000 each way is above the 16384 × 16384 limit quoted in the expected cause.
        writePngWithDeclaredSize(folder / GetParam().file, 100000, 100000);
    } else if (name == "JpegTruncated") {
        jpeg.resize(jpeg.size() / 2);
        writeBytes(folder / GetParam().file, jpeg);
    } else if (name == "JpegHuge") {
        // The frame header's height and width follow the SOF0 marker's
        // length and precision.
        for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
                // After FF C0 come the length (i+2, i+3), the precision (i+4), the height (i+5,
                // i+6) and the width (i+7, i+8). Writing FF 00 into both size fields gives 0xFF00
                // = 65280, the figure in the expected cause.
                jpeg[i + 5] = jpeg[i + 7] = 0xFF;
                jpeg[i + 6] = jpeg[i + 8] = 0x00;
                break;
            }
        writeBytes(folder / GetParam().file, jpeg);
    } else if (name == "Text") {
        // Six bytes of plain text, which match neither signature. The Missing case has no branch,
        // so its file never exists.
        writeBytes(folder / GetParam().file, {'h', 'e', 'l', 'l', 'o', '\n'});
    }
    // The same path is built again here so the message can be checked for it.
    const std::string path = folder / GetParam().file;
    try {
        readStillImage(path);
        // Reached only when no exception is thrown. An exception other than MediaError is not
        // caught here and fails the test through gtest.
        ADD_FAILURE() << "accepted";
    } catch (const media::MediaError& error) {
        EXPECT_THAT(error.what(), HasSubstr(path));
        EXPECT_THAT(error.what(), HasSubstr(GetParam().cause));
    }
}

// Each cause only has to appear somewhere in the message, alongside the path.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedStill,
    ::testing::Values(Damage{"PngBadChecksum", "a.png", "CRC error"},
                      Damage{"PngTruncated", "a.png", "truncated"},
                      Damage{"PngZeroSize", "a.png", "Image width is zero in IHDR"},
                      Damage{"PngHuge", "a.png", "declares 100000x100000 pixels, more than the 16384x16384"},
                      Damage{"JpegTruncated", "a.jpg", "truncated"},
                      Damage{"JpegHuge", "a.jpg", "declares 65280x65280 pixels"},
                      Damage{"Text", "a.txt", "is neither a PNG nor a JPEG"},
                      Damage{"Missing", "missing.png", "cannot open"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orin::testing
