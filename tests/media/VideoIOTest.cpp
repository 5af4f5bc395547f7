// Video files through FFmpeg's libraries: what VideoWriter encodes,
// VideoReader gives back in order with its timestamps, alpha kept where the
// codec carries it and opaque otherwise; missing encoders and sizes a codec
// refuses are refused with the cause named, and so are cut and foreign
// files, by the whole-file check before any frame is used.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "support/FootageFiles.h"
#include "support/TempFolder.h"
#include "media/MediaError.h"
#include "media/VideoFileCheck.h"
#include "media/VideoReader.h"
#include "media/VideoWriter.h"

namespace orin::testing {
namespace {

namespace fs = std::filesystem;
using media::VideoFormat;
using media::videoFormatForPath;
using media::VideoFrame;
using media::VideoReader;
using media::VideoWriter;
using ::testing::HasSubstr;

// Frame `index` of a small moving test picture: colour bands that shift
// with the frame, alpha rising from 0 at the left to 255 at the right in
// the lower half (the upper half opaque). Straight alpha.
media::Image testPicture(std::uint32_t width, std::uint32_t height, int index) {
    media::Image picture(width, height, false);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = picture.at(x, y);
            const std::uint32_t band = (x / 8 + std::uint32_t(index)) % 4;
            p[0] = std::uint8_t(band == 0 ? 230 : band == 1 ? 40 : 120);
            p[1] = std::uint8_t(band == 2 ? 210 : 60 + y * 2);
            p[2] = std::uint8_t(band == 3 ? 240 : 30);
            p[3] = y < height / 2 ? 255 : std::uint8_t(x * 255 / (width - 1));
        }
    return picture;
}

const VideoFormat kVp9Alpha{"webm", "libvpx-vp9", AV_PIX_FMT_YUVA420P, true, "VP9 with alpha"};

struct ClipCase {
    const char* name;
    const char* file;
    const VideoFormat* format;
    // Largest and mean difference of a premultiplied channel.
    int worst;
    double mean;
};

std::vector<std::int64_t> kTicks = {0, 1, 2, 4, 5};  // in 1/25 s: one frame missing, as in variable-rate footage

void writeClip(const std::string& path, const VideoFormat& format, std::uint32_t width, std::uint32_t height) {
    VideoWriter writer(path, format, width, height, AVRational{1, 25}, AVRational{25, 1});
    for (std::size_t i = 0; i < kTicks.size(); ++i)
        writer.write(media::toPremultiplied(testPicture(width, height, int(i))), kTicks[i]);
    writer.finish();
}

class VideoRoundTrip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(VideoRoundTrip, FramesComeBackInOrderWithTheirTimes) {
    const ClipCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder / c.file;
    writeClip(path, *c.format, 64, 36);

    EXPECT_EQ(media::checkVideoFile(path), std::int64_t(kTicks.size()));
    VideoReader reader(path);
    EXPECT_EQ(reader.width(), 64u);
    EXPECT_EQ(reader.height(), 36u);
    VideoFrame frame;
    std::size_t count = 0;
    while (reader.read(frame)) {
        ASSERT_LT(count, kTicks.size());
        EXPECT_NEAR(frame.seconds, double(kTicks[count]) / 25.0, 1e-3) << "frame " << count;
        const media::Image source = testPicture(64, 36, int(count));
        // Opaque formats lay the picture over black: the premultiplied
        // colour with alpha 255.
        media::Image expected = media::toPremultiplied(source);
        if (!c.format->alpha)
            for (std::size_t i = 3; i < expected.pixels.size(); i += 4) expected.pixels[i] = 255;
        int worst = 0;
        double sum = 0;
        for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
            const int difference = std::abs(int(frame.picture.pixels[i]) - int(expected.pixels[i]));
            worst = std::max(worst, difference);
            sum += difference;
        }
        EXPECT_LE(worst, c.worst) << "frame " << count;
        EXPECT_LE(sum / double(expected.pixels.size()), c.mean) << "frame " << count;
        // Bottom left: alpha 0 in the picture; bottom right: 255 (lossy
        // codecs compress alpha too).
        const int alphaSlack = c.worst ? 3 : 0;
        EXPECT_NEAR(frame.picture.at(0, 35)[3], c.format->alpha ? 0 : 255, alphaSlack) << "frame " << count;
        EXPECT_NEAR(frame.picture.at(63, 35)[3], 255, alphaSlack) << "frame " << count;
        EXPECT_TRUE(frame.picture.premultiplied);
        ++count;
    }
    EXPECT_EQ(count, kTicks.size());
}

// FFV1 stores RGBA and is exact. ProRes 4444 loses only YUV rounding.
// H.264 and VP9 halve the chroma resolution, which smears the saturated
// band edges of this tiny picture (the largest differences), and compress.
INSTANTIATE_TEST_SUITE_P(Formats, VideoRoundTrip,
                         ::testing::Values(ClipCase{"Ffv1", "a.mkv", videoFormatForPath("a.mkv"), 0, 0.0},
                                           ClipCase{"ProRes4444", "a.mov", videoFormatForPath("a.mov"), 6, 1.5},
                                           ClipCase{"H264", "a.mp4", videoFormatForPath("a.mp4"), 110, 6.0},
                                           ClipCase{"Vp9Alpha", "a.webm", &kVp9Alpha, 110, 6.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VideoWriter, RefusesWhatItCannotWriteAndLeavesNoFile) {
    TempFolder folder;
    const VideoFormat missing{"matroska", "no-such-encoder", AV_PIX_FMT_BGRA, true, "Imaginary"};
    struct Case {
        const VideoFormat& format;
        std::uint32_t width, height;
        std::string path;
        const char* message;
    };
    for (const Case& c : {Case{missing, 16, 16, folder / "a.mkv", "has no no-such-encoder encoder"},
                          Case{*videoFormatForPath("a.mp4"), 15, 9, folder / "b.mp4", "needs an even width and height"},
                          Case{*videoFormatForPath("a.mkv"), 16, 16, folder / "no/such/folder/c.mkv", "cannot create"}}) {
        try {
            VideoWriter(c.path, c.format, c.width, c.height, AVRational{1, 25}, AVRational{25, 1});
            ADD_FAILURE() << c.path << " accepted";
        } catch (const media::MediaError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
        EXPECT_FALSE(fs::exists(c.path));
    }
}

TEST(VideoFileCheck, RefusesCutAndForeignFilesNamingThem) {
    TempFolder folder;
    writeClip(folder / "whole.mkv", *videoFormatForPath("a.mkv"), 64, 36);
    writeClip(folder / "whole.mov", *videoFormatForPath("a.mov"), 64, 36);
    writeClip(folder / "whole.mp4", *videoFormatForPath("a.mp4"), 64, 36);
    for (const char* name : {"whole.mkv", "whole.mov", "whole.mp4"}) {
        std::vector<std::uint8_t> bytes = readBytes(folder / name);
        bytes.resize(bytes.size() * 2 / 3);
        writeBytes(folder / (std::string("cut-") + name), bytes);
    }
    writeBytes(folder / "text.mp4", {'n', 'o', 't', ' ', 'a', ' ', 'v', 'i', 'd', 'e', 'o', '\n'});
    struct Case {
        std::string file;
        const char* message;
        bool readerRefusesToo;  // at opening, before any check
    };
    // The MOV has its index at the end (cut off with it), the MP4 at the
    // start (and declares more frames than the file holds).
    for (const Case& c : {Case{"cut-whole.mkv", "truncated", false}, Case{"cut-whole.mov", "truncated", true},
                          Case{"cut-whole.mp4", "truncated", false},
                          Case{"text.mp4", "is not a video file that can be read", true},
                          Case{"missing.mp4", "cannot open", true}}) {
        const std::string path = folder / c.file;
        try {
            media::checkVideoFile(path);
            ADD_FAILURE() << c.file << " accepted";
        } catch (const media::MediaError& error) {
            EXPECT_THAT(error.what(), HasSubstr(path));
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
        if (c.readerRefusesToo) {
            EXPECT_THROW(VideoReader{path}, media::MediaError) << c.file;
        }
    }
    for (const char* name : {"whole.mkv", "whole.mov", "whole.mp4"})
        EXPECT_EQ(media::checkVideoFile(folder / name), std::int64_t(kTicks.size())) << name;
}

// An FFV1 clip (a checksum per slice) whose frames from 1 on each have a
// byte flipped inside their slice data: its packets are whole, its pictures
// not.
void writeClipWithDamagedSlices(const std::string& path, int frames) {
    {
        VideoWriter writer(path, *media::videoFormatForPath(path), 64, 36, AVRational{1, 25}, AVRational{25, 1});
        for (int i = 0; i < frames; ++i) writer.write(busyPicture(64, 36, i), i);
        writer.finish();
    }
    std::vector<std::uint8_t> bytes = readBytes(path);
    AVFormatContext* format = nullptr;
    ASSERT_GE(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    for (int index = 0; av_read_frame(format, packet) >= 0; ++index, av_packet_unref(packet))
        if (index > 0) bytes[std::size_t(packet->pos + packet->size / 2)] ^= 0x5A;
    av_packet_free(&packet);
    avformat_close_input(&format);
    writeBytes(path, bytes);
}

// A decoder and a writer fail at the same time on two threads: each
// message names its own cause in the library's words, never the other
// thread's (FFmpeg's log is kept per reader and writer).
TEST(VideoLibraryLog, TwoThreadsFailingAtOnceEachTellTheirOwnCause) {
    TempFolder folder;
    const std::string clip = folder / "damaged.mkv";
    writeClipWithDamagedSlices(clip, 12);

    std::string readerMessage, writerMessage;
    std::atomic<bool> writing{true}, decoding{false};
    std::thread reader([&] {
        // Decodes the damaged frames again and again while the writer runs,
        // then once more stopping at the first damage.
        try {
            VideoReader video(clip);
            video.keepGoingOnDamage(true);
            VideoFrame frame;
            for (int pass = 0; pass < 200 && writing; ++pass) {
                try {
                    while (video.read(frame)) {}
                } catch (const media::MediaError&) {
                    // Damage the decoder does not get past: the pass ends.
                }
                video.restart();
                decoding = true;
            }
            video.keepGoingOnDamage(false);
            while (video.read(frame)) {}
        } catch (const media::MediaError& error) {
            readerMessage = error.what();
        }
        decoding = true;
    });
    while (!decoding) std::this_thread::yield();
    try {
        // Every write to /dev/full fails: once the muxer passes its first
        // bytes on, the writer fails.
        VideoWriter writer("/dev/full", *media::videoFormatForPath("look.mov"), 64, 36, AVRational{1, 25},
                           AVRational{25, 1});
        for (int i = 0; i < 2000; ++i) writer.write(busyPicture(64, 36, i), i);
        writer.finish();
    } catch (const media::MediaError& error) {
        writerMessage = error.what();
    }
    writing = false;
    reader.join();
    EXPECT_THAT(writerMessage, ::testing::HasSubstr("No space left on device"));
    EXPECT_THAT(writerMessage, ::testing::Not(::testing::HasSubstr("CRC")));
    EXPECT_THAT(writerMessage, ::testing::Not(::testing::HasSubstr("lice")));
    EXPECT_THAT(readerMessage, ::testing::HasSubstr("'" + clip + "' has damaged video data in frame 1: slice CRC mismatch"));
    EXPECT_THAT(readerMessage, ::testing::Not(::testing::HasSubstr("space")));
}

}  // namespace
}  // namespace orin::testing
