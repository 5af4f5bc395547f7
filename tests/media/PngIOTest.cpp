// PNG files: exact round trip of straight RGBA, premultiplied pictures
// stored straight, pictures without alpha read as opaque, and clear
// refusals of what is not a readable PNG.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>

#include "support/TempFolder.h"
#include "media/MediaError.h"
#include "media/PngIO.h"

namespace orin::media::testing {
namespace {

using orin::testing::TempFolder;
using ::testing::HasSubstr;

// Writes an RGB file (no alpha) with libpng directly.
void writeRgbPng(const std::string& path, std::uint32_t width, std::uint32_t height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(width * 3, 90);
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

Image gradient(std::uint32_t width, std::uint32_t height) {
    Image image(width, height, false);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = std::uint8_t(i * 7 + i / 4);
    return image;
}

TEST(PngIO, StraightRgbaRoundTripsExactlyWithTheTopRowFirst) {
    TempFolder folder;
    const Image image = gradient(7, 5);
    writePng(folder / "a.png", image);
    const Image back = readPng(folder / "a.png");
    EXPECT_EQ(back.width, 7u);
    EXPECT_EQ(back.height, 5u);
    EXPECT_FALSE(back.premultiplied);
    EXPECT_EQ(back.pixels, image.pixels);

    const PngInfo info = readPngInfo(folder / "a.png");
    EXPECT_TRUE(info.rgba);
    EXPECT_EQ(info.bitDepth, 8);
}

TEST(PngIO, PremultipliedPicturesAreStoredStraight) {
    TempFolder folder;
    Image premultiplied(1, 1, true);
    premultiplied.pixels = {50, 25, 0, 128};
    writePng(folder / "p.png", premultiplied);
    EXPECT_EQ(readPng(folder / "p.png").pixels, (std::vector<std::uint8_t>{100, 50, 0, 128}));
}

TEST(PngIO, RefusesWhatItCannotUseAndSaysWhy) {
    TempFolder folder;
    writeRgbPng(folder / "rgb.png", 4, 2);
    std::ofstream(folder / "text.png") << "not a picture";

    struct Case {
        std::string path;
        const char* message;
    };
    for (const Case& c : {Case{folder / "text.png", "is not a PNG file"},
                          Case{folder / "missing.png", "cannot open"}}) {
        try {
            readPng(c.path);
            ADD_FAILURE() << c.path << " was accepted";
        } catch (const MediaError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
            EXPECT_THAT(error.what(), HasSubstr(c.path));
        }
    }
    EXPECT_EQ(readPngInfo(folder / "rgb.png").colourType, "RGB");
    // An RGB file is an opaque picture (every colour type is read; the
    // table of them is in the tool's footage tests).
    std::vector<std::uint8_t> opaque(4 * 2 * 4, 90);
    for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    EXPECT_EQ(readPng(folder / "rgb.png").pixels, opaque);
    EXPECT_THROW(writePng(folder / "no-such-folder/x.png", gradient(2, 2)), MediaError);
}

}  // namespace
}  // namespace orin::media::testing
