// The decoded size a still picture may have: a picture over the limit is
// refused from its header, naming the file, its size and the limit, and one
// at the limit is read. The large cases are a few hundred bytes of header
// that declare more than they hold, so a reader that went on to allocate or
// decode would be found by the sanitizer's allocator or by the fuzzer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "media/MediaError.h"
#include "media/PictureLimit.h"
#include "media/PngIO.h"
#include "media/StillImageReader.h"
#include "support/FootageFiles.h"
#include "support/TempFolder.h"

namespace orin::testing {
namespace {

using media::kDefaultMaxPictureBytes;
using ::testing::HasSubstr;

// An opaque picture that JPEG keeps well enough.
media::Image opaquePicture(std::uint32_t width, std::uint32_t height) {
    media::Image picture(width, height, false);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = i % 4 == 3 ? 255 : std::uint8_t(i);
    return picture;
}

// A small JPEG whose frame header is changed to declare width x height.
void writeJpegDeclaring(const std::string& path, std::uint32_t width, std::uint32_t height) {
    writeJpeg(path, opaquePicture(16, 16), false);
    std::vector<std::uint8_t> jpeg = readBytes(path);
    // SOF0: marker, 2 bytes of length, 1 of precision, then height and width.
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = std::uint8_t(height >> 8);
            jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8);
            jpeg[i + 8] = std::uint8_t(width);
            break;
        }
    writeBytes(path, jpeg);
}

struct LimitCase {
    const char* name;
    const char* file;
    // A real picture of this size, or a header declaring it (`declared`).
    std::uint32_t width, height;
    bool declared;
    std::uint64_t limit;
    const char* refusal;  // nullptr: read
};

class PictureLimit : public ::testing::TestWithParam<LimitCase> {
protected:
    TempFolder folder;
};

TEST_P(PictureLimit, RefusesFromTheHeaderWhatExceedsTheLimit) {
    const LimitCase& c = GetParam();
    const std::string path = folder / c.file;
    const bool jpeg = std::string(c.file).find(".jpg") != std::string::npos;
    if (c.declared && jpeg)
        writeJpegDeclaring(path, c.width, c.height);
    else if (c.declared)
        writePngWithDeclaredSize(path, c.width, c.height);
    else if (jpeg)
        writeJpeg(path, opaquePicture(c.width, c.height), false);
    else
        media::writePng(path, opaquePicture(c.width, c.height));
    try {
        const media::Image read = media::readStillImage(path, c.limit);
        EXPECT_EQ(c.refusal, nullptr) << "read a picture over the limit";
        EXPECT_EQ(read.width, c.width);
        EXPECT_EQ(read.height, c.height);
    } catch (const media::MediaError& error) {
        ASSERT_NE(c.refusal, nullptr) << error.what();
        EXPECT_THAT(error.what(), HasSubstr("'" + path + "'"));
        EXPECT_THAT(error.what(), HasSubstr(c.refusal));
    }
}

constexpr std::uint64_t kSmall = 64 * 64 * 4;  // a 64x64 picture's bytes

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureLimit,
    ::testing::Values(
        LimitCase{"PngAtTheLimit", "a.png", 64, 64, false, kSmall, nullptr},
        LimitCase{"PngOneRowOver", "a.png", 64, 65, false, kSmall,
                  "it declares 64x65 pixels, 16640 bytes decoded, more than the limit of 16 KiB"},
        LimitCase{"JpegAtTheLimit", "a.jpg", 32, 128, false, kSmall, nullptr},
        LimitCase{"JpegOneColumnOver", "a.jpg", 65, 64, false, kSmall, "it declares 65x64 pixels"},
        // Within the largest side, over the default limit: what a damaged or
        // hostile header declares.
        LimitCase{"JpegHeader16384x9216", "a.jpg", 16384, 9216, true, kDefaultMaxPictureBytes,
                  "it declares 16384x9216 pixels, 576 MiB decoded, more than the limit of 256 MiB"},
        LimitCase{"PngHeader16384Square", "a.png", 16384, 16384, true, kDefaultMaxPictureBytes,
                  "it declares 16384x16384 pixels, 1024 MiB decoded, more than the limit of 256 MiB"},
        LimitCase{"PngHeaderJustOverAMebibyte", "a.png", 1024, 257, true, std::uint64_t(1) << 20,
                  "1.1 MiB decoded, more than the limit of 1 MiB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PictureSizeText, NamesWholeAndPartUnits) {
    EXPECT_EQ(media::byteSizeText(256u << 20), "256 MiB");
    EXPECT_EQ(media::byteSizeText(3u << 19), "1.5 MiB");
    EXPECT_EQ(media::byteSizeText((1u << 20) + 1), "1.1 MiB") << "rounded up, never down to a limit";
    EXPECT_EQ(media::byteSizeText(16384), "16 KiB");
    EXPECT_EQ(media::byteSizeText(16640), "16640 bytes");
    EXPECT_EQ(media::pictureSizeRefusal(8192, 8192, kDefaultMaxPictureBytes), "") << "exactly the limit is taken";
}

}  // namespace
}  // namespace orin::testing
