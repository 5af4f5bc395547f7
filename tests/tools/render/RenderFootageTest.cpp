// orin-render on footage, as a user runs it, with the real plugin: stills
// of every kind and videos go through the effect and come back as they went
// in where the effect is mixed out; a video output holds what a folder of
// PNG frames holds, frame for frame and time for time; every bad input ends
// with one message naming the file and the cause, and no output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/FootageFiles.h"
#include "RenderToolRun.h"
#include "support/TempFolder.h"
#include "media/PngIO.h"
#include "media/StillImageReader.h"
#include "media/VideoReader.h"
#include "media/VideoWriter.h"

namespace orin::testing {
namespace {

namespace fs = std::filesystem;
using media::Image;
using media::readStillImage;
using media::videoFormatForPath;
using media::VideoFrame;
using media::VideoReader;
using media::VideoWriter;
using ::testing::HasSubstr;

// Names in a folder, hidden ones included.
std::vector<std::string> namesIn(const std::string& folder) {
    // Runs the orin-render tool on real footage through runRenderTool and checks what it writes.
    // The tests build inputs in the test's folder: PNG files of each colour type, JPEG files, and
    // a small FFV1 clip whose timestamps skip a tick. They then decode the outputs again and
    // compare them with the inputs, or with a frame folder rendered from the same input.
    // kInputBack sets the effect's parameters so that the input comes back unchanged. The failure
    // cases check the exit status, a single error line naming the file, and a folder left exactly
    // as it was.
    std::vector<std::string> names;
    std::error_code error;
    // The error_code form turns a missing folder into an empty list instead of an exception, and
    // increment(error) ends the loop at the first failure.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    // Sorting makes before/after comparisons independent of the order in which the directory lists
    // its entries.
    std::sort(names.begin(), names.end());
    return names;
}

// Frame `index` of a small clip: colour bands moving with the frame, a
// transparent left edge fading in towards the right in the lower half.
Image clipPicture(std::uint32_t width, std::uint32_t height, int index) {
    Image picture(width, height, false);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = picture.at(x, y);
            // Bands are 8 columns wide and move one step per frame: x = 10 at index 1 gives (1 +
            // 1) % 3 = 2, so the blue channel is high there.
            const std::uint32_t band = (x / 8 + std::uint32_t(index)) % 3;
            p[0] = std::uint8_t(band == 0 ? 220 : 50);
            // At the bottom row of a 36-row picture the green value is 40 + 35 * 3 = 145, which
            // still fits in a byte.
            p[1] = std::uint8_t(band == 1 ? 200 : 40 + y * 3);
            p[2] = std::uint8_t(band == 2 ? 230 : 60);
            // In the lower half, column 0 is fully transparent, column 31 has alpha 248, and
            // columns from 32 on are clamped to 255.
            p[3] = y < height / 2 ? 255 : std::uint8_t(std::min<std::uint32_t>(255, x * 8));
        }
    return picture;
}

// Timestamps in 1/25 s with one frame left out, as in variable-rate footage.
const std::vector<std::int64_t> kClipTicks = {0, 1, 2, 4, 5};

void writeFfv1Clip(const std::string& path) {
    // Time base 1/25 and rate 25/1, so each tick in kClipTicks is one twenty-fifth of a second;
    // the output format is the one videoFormatForPath picks for an .mkv name.
    VideoWriter writer(path, *videoFormatForPath("clip.mkv"), 64, 36, AVRational{1, 25}, AVRational{25, 1});
    for (std::size_t i = 0; i < kClipTicks.size(); ++i)
        writer.write(media::toPremultiplied(clipPicture(64, 36, int(i))), kClipTicks[i]);
    writer.finish();
}

std::vector<VideoFrame> decodeAll(const std::string& path) {
    VideoReader reader(path);
    std::vector<VideoFrame> frames;
    // Reads until read reports no more frames; each frame is moved into the list.
    for (VideoFrame frame; reader.read(frame);) frames.push_back(std::move(frame));
    return frames;
}

class RenderFootage : public ::testing::Test {
protected:
    void SetUp() override {
        // The effect's clock follows the host time, so that a render is
        // the same from run to run and the clip's timestamps count.
        ::setenv("FX_DEMO_CLOCK", "1", 1);
    }
    // Hands the test's folder to runRenderTool with the arguments unchanged, unlike kInputBack,
    // which callers append through with.
    ToolRun run(const std::vector<std::string>& args) { return runRenderTool(args, folder.path()); }

    TempFolder folder;
};

// "Mix" 0 gives back the input; inertia off keeps it in place and edge
// smoothing off keeps each frame from blending with the one before.
const std::vector<std::string> kInputBack = {"--param", "Mix=0", "--param", "Inertia=0", "--param", "Edge_Smooth=0"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST_F(RenderFootage, StillsOfEveryKindComeBackPremultipliedAtMixZero) {
    struct Still {
        const char* name;
        int colourType;  // PNG colour type, or -1 for colour JPEG, -2 for grey JPEG
        int bitDepth;
        bool transparencyChunk;
    };
    const Still stills[] = {{"grey8", PNG_COLOR_TYPE_GRAY, 8, false},          {"grey16", PNG_COLOR_TYPE_GRAY, 16, false},
                            {"grey-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false}, {"rgb8", PNG_COLOR_TYPE_RGB, 8, false},
                            {"rgb16-trns", PNG_COLOR_TYPE_RGB, 16, true},         {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
                            {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},      {"palette-trns", PNG_COLOR_TYPE_PALETTE, 4, true},
                            {"jpeg", -1, 8, false},                               {"jpeg-grey", -2, 8, false}};
    const std::uint32_t width = 32, height = 16;
    fs::create_directories(folder / "in");
    std::vector<Image> expected;
    for (std::size_t i = 0; i < std::size(stills); ++i) {
        const Still& s = stills[i];
        // The two-digit prefix (00 to 09) keeps the stills in table order when the tool sorts the
        // folder by name, so output frame i comes from still i.
        const std::string stem = folder / ("in/" + std::to_string(i / 10) + std::to_string(i % 10) + "-" + s.name);
        if (s.colourType < 0) {
            // The JPEG reader is checked against its source colours on its
            // own; here the tool must give back what it reads.
            writeJpeg(stem + ".jpg", clipPicture(width, height, int(i)), s.colourType == -2);
            expected.push_back(readStillImage(stem + ".jpg"));
            continue;
        }
        PngPicture p;
        p.width = width;
        p.height = height;
        p.colourType = s.colourType;
        p.bitDepth = s.bitDepth;
        // Samples per pixel: 1 for grey or palette indices, 2 for grey with alpha, 3 for RGB and 4
        // for RGBA.
        const int channels = s.colourType == PNG_COLOR_TYPE_GRAY || s.colourType == PNG_COLOR_TYPE_PALETTE ? 1
                             : s.colourType == PNG_COLOR_TYPE_GRAY_ALPHA                                   ? 2
                             : s.colourType == PNG_COLOR_TYPE_RGB                                          ? 3
                                                                                                           : 4;
        // Largest sample value: 255 at 8 bits, 65535 at 16 bits, 15 for the 4-bit palette indices.
        const std::uint32_t top = (1u << s.bitDepth) - 1;
        for (std::uint32_t n = 0; n < width * height * std::uint32_t(channels); ++n)
            p.samples.push_back(s.colourType == PNG_COLOR_TYPE_PALETTE ? n / 7 % 16 : (n * 2654435761u >> 9) % (top + 1));
        if (s.colourType == PNG_COLOR_TYPE_PALETTE) {
            for (std::uint8_t e = 0; e < 16; ++e) {
                // Palette alpha e * 17 runs from 0 to 255 (15 * 17), so the palette covers both
                // fully transparent and fully opaque entries.
                p.paletteRgb.insert(p.paletteRgb.end(), {std::uint8_t(e * 16), std::uint8_t(255 - e * 9), std::uint8_t(e * 5)});
                p.paletteAlpha.push_back(std::uint8_t(e * 17));
            }
        } else if (s.transparencyChunk) {
            // The transparent colour is the first pixel's own samples, so at least that pixel is
            // made transparent by the chunk.
            for (int c = 0; c < channels; ++c) p.transparent.push_back(std::uint16_t(p.samples[std::size_t(c)]));
        }
        writePngPicture(stem + ".png", p);
        // The output is later premultiplied before it is compared with this entry, with a
        // tolerance of 1 per channel.
        expected.push_back(expectedPicture(p));
    }

    const std::string out = folder / "out";
    // One frame per still, so each input appears exactly once; kInputBack makes the effect return
    // the input.
    const ToolRun r = run(with({"--input", folder / "in", "--out", out, "--frames", std::to_string(std::size(stills))}, kInputBack));
    ASSERT_EQ(r.status, 0) << r.err;
    for (std::size_t i = 0; i < std::size(stills); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04zu.png", i);
        // Converted to premultiplied form because that is the form of the expected pictures; a
        // straight PNG would not match where alpha is below 255.
        const Image back = media::toPremultiplied(media::readPng(out + name));
        ASSERT_EQ(back.width, width);
        ASSERT_EQ(back.height, height);
        int worst = 0;
        for (std::size_t b = 0; b < back.pixels.size(); ++b)
            worst = std::max(worst, std::abs(int(back.pixels[b]) - int(expected[i].pixels[b])));
        EXPECT_LE(worst, 1) << stills[i].name;
    }
}

TEST_F(RenderFootage, VideoOutputHoldsWhatTheFolderHoldsWithTheClipsTimes) {
    writeFfv1Clip(folder / "clip.mkv");
    // The summary line on standard output gives the frame count, size, path and codec of the video
    // written.
    const ToolRun video = run({"--input", folder / "clip.mkv", "--out", folder / "look.mkv", "--param", "Palette=Gold"});
    ASSERT_EQ(video.status, 0) << video.err;
    EXPECT_THAT(video.out, HasSubstr("wrote 5 frames (64x36) to " + (folder / "look.mkv") + " (FFV1)"));
    // The same input and parameters rendered to a PNG folder, as the reference for the video's
    // frames.
    const ToolRun frames = run({"--input", folder / "clip.mkv", "--out", folder / "frames", "--param", "Palette=Gold"});
    ASSERT_EQ(frames.status, 0) << frames.err;
    // Neither run leaves a temporary .partial file in the test's folder.
    EXPECT_THAT(namesIn(folder.path()), ::testing::Not(::testing::Contains(HasSubstr(".partial"))));

    const std::vector<VideoFrame> decoded = decodeAll(folder / "look.mkv");
    ASSERT_EQ(decoded.size(), kClipTicks.size());
    bool anyChange = false;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        // Frame i must keep the clip's own time, tick / 25: frame 3 is at 4/25 = 0.16 s, not 0.12
        // s.
        EXPECT_NEAR(decoded[i].seconds, double(kClipTicks[i]) / 25.0, 1e-3) << "frame " << i;
        char name[48];
        std::snprintf(name, sizeof name, "frames/frame_%04zu.png", i);
        const Image png = media::toPremultiplied(media::readPng(folder / name));
        ASSERT_EQ(decoded[i].picture.width, 64u);
        ASSERT_EQ(decoded[i].picture.height, 36u);
        // Exact equality: the FFV1 frames must match the PNG frames byte for byte once both are
        // premultiplied.
        EXPECT_EQ(decoded[i].picture.pixels, png.pixels) << "frame " << i;
        // Records whether any rendered frame differs from the clip it came from.
        anyChange |= png.pixels != media::toPremultiplied(clipPicture(64, 36, int(i))).pixels;
    }
    EXPECT_TRUE(anyChange) << "the effect drew nothing: the comparison would prove little";
}

TEST_F(RenderFootage, H264AndProResOutputsHoldEveryFrameAtItsSize) {
    writeFfv1Clip(folder / "clip.mkv");
    // Mix 0: where the clip is transparent the H.264 picture shows the
    // background, the ProRes picture keeps the transparency.
    const ToolRun mp4 = run(with({"--input", folder / "clip.mkv", "--out", folder / "look.mp4", "--background", "#3366CC"}, kInputBack));
    ASSERT_EQ(mp4.status, 0) << mp4.err;
    const ToolRun mov =
        run(with({"--input", folder / "clip.mkv", "--out", folder / "look.mov", "--frames", "3", "--quiet"}, kInputBack));
    ASSERT_EQ(mov.status, 0) << mov.err;
    EXPECT_EQ(mov.out, "") << "--quiet: no progress, no summary";

    const std::vector<VideoFrame> h264 = decodeAll(folder / "look.mp4");
    ASSERT_EQ(h264.size(), kClipTicks.size());
    for (const VideoFrame& frame : h264) {
        ASSERT_EQ(frame.picture.width, 64u);
        ASSERT_EQ(frame.picture.height, 36u);
        // Row 35 lies in the lower half and column 0 has alpha 0 in the clip, so this pixel shows
        // the background.
        const std::uint8_t* corner = frame.picture.at(0, 35);  // alpha 0 in the clip
        // A tolerance of 12 leaves room for the lossy H.264 coding and its colour conversion.
        EXPECT_NEAR(corner[0], 0x33, 12);
        EXPECT_NEAR(corner[1], 0x66, 12);
        EXPECT_NEAR(corner[2], 0xCC, 12);
        EXPECT_EQ(corner[3], 255);
    }
    const std::vector<VideoFrame> prores = decodeAll(folder / "look.mov");
    ASSERT_EQ(prores.size(), 3u) << "--frames limits the count";
    for (std::size_t i = 0; i < prores.size(); ++i) {
        // The first three frames keep the clip's times 0, 0.04 and 0.08 s.
        EXPECT_NEAR(prores[i].seconds, double(kClipTicks[i]) / 25.0, 1e-3);
        ASSERT_EQ(prores[i].picture.width, 64u);
        ASSERT_EQ(prores[i].picture.height, 36u);
        // ProRes keeps alpha: the transparent corner stays 0, while the top row, in the opaque
        // upper half, stays 255.
        EXPECT_EQ(prores[i].picture.at(0, 35)[3], 0);
        EXPECT_EQ(prores[i].picture.at(0, 0)[3], 255);
    }
}

struct BadInput {
    const char* name;
    const char* input;   // in the test's folder
    const char* cause;
};

class RenderFootageBadInput : public RenderFootage, public ::testing::WithParamInterface<BadInput> {};

TEST_P(RenderFootageBadInput, EndsWithOneMessageNamingTheFileAndNoOutput) {
    const BadInput& c = GetParam();
    writeFfv1Clip(folder / "clip.mkv");
    std::vector<std::uint8_t> clip = readBytes(folder / "clip.mkv");
    // Keeps two thirds of the clip's bytes, so decoding runs out partway through.
    clip.resize(clip.size() * 2 / 3);
    writeBytes(folder / "cut.mkv", clip);
    writeBytes(folder / "text.mp4", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    media::writePng(folder / "good.png", clipPicture(16, 8, 0));
    std::vector<std::uint8_t> png = readBytes(folder / "good.png");
    // A PNG ends with the 12-byte IEND chunk, so size - 13 is the last byte of the chunk before
    // it.
    png[png.size() - 13] ^= 0x01;  // the last IDAT's checksum
    writeBytes(folder / "crc.png", png);
    writePngWithDeclaredSize(folder / "zero.png", 0, 8);
    writePngWithDeclaredSize(folder / "huge.png", 100000, 100000);
    // 16384 x 16384 pixels at 4 bytes each is 1024 MiB decoded, four times the default limit of
    // 256 MiB.
    writePngWithDeclaredSize(folder / "large.png", 16384, 16384);
    fs::create_directories(folder / "mixed");
    media::writePng(folder / "mixed/a.png", clipPicture(16, 8, 0));
    media::writePng(folder / "mixed/b.png", clipPicture(16, 8, 1));
    // Only c.png is 18 wide, so the mismatch is found on the last file in name order.
    media::writePng(folder / "mixed/c.png", clipPicture(18, 8, 2));
    // Snapshot of the folder after the inputs are made, to show later that a failed run adds
    // nothing.
    const std::vector<std::string> before = namesIn(folder.path());

    // Every bad input is tried against each kind of output: FFV1 video, H.264 video and a frame
    // folder.
    for (const std::string out : {"result.mkv", "result.mp4", "frames"}) {
        SCOPED_TRACE(out);
        const std::string input = folder / c.input;
        const ToolRun r = run({"--input", input, "--out", folder / ("out/" + out)});
        EXPECT_EQ(r.status, 1);
        const auto lines = toolErrorLines(r);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        // For the folder case the message names the odd file inside it rather than the folder
        // alone.
        EXPECT_THAT(lines[0], HasSubstr(c.name == std::string("MixedSizes") ? input + "/c.png" : input));
        EXPECT_THAT(lines[0], HasSubstr(c.cause));
        // No output, not even its parent folder, may exist after a refused run.
        EXPECT_FALSE(fs::exists(folder / "out")) << "nothing is made for a run that cannot be done";
        std::vector<std::string> after = namesIn(folder.path());
        // The stdout and stderr names are left out; every other name must match the snapshot.
        after.erase(std::remove_if(after.begin(), after.end(), [](const std::string& n) { return n == "stdout" || n == "stderr"; }),
                    after.end());
        EXPECT_EQ(after, before);
    }
}

// Each case is named after its name field, so failures read as
// Cases/RenderFootageBadInput.CutVideo and so on.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFootageBadInput,
    ::testing::Values(BadInput{"Missing", "missing.mp4", "does not exist"},
                      BadInput{"TextNamedMp4", "text.mp4", "is not a video file that can be read"},
                      BadInput{"CutVideo", "cut.mkv", "truncated"},
                      BadInput{"PngBadChecksum", "crc.png", "CRC error"},
                      BadInput{"PngZeroSize", "zero.png", "Image width is zero"},
                      BadInput{"PngTooLarge", "huge.png", "declares 100000x100000 pixels"},
                      BadInput{"PngOverTheDefaultLimit", "large.png", "1024 MiB decoded, more than the limit of 256 MiB"},
                      BadInput{"MixedSizes", "mixed", "is 18x8 but"}),
    [](const auto& info) { return std::string(info.param.name); });

// --max-picture-mb sets the limit the pictures are read under: a picture of
// 1.1 MiB is refused at 1, before anything is rendered or written.
TEST_F(RenderFootage, PictureLimitComesFromTheCommandLine) {
    // 1024 x 257 pixels at 4 bytes each is 1,052,672 bytes, just over 1 MiB (1,048,576), while 256
    // rows would be exactly 1 MiB.
    media::writePng(folder / "big.png", clipPicture(1024, 257, 0));
    const ToolRun r = run({"--input", folder / "big.png", "--out", folder / "frames", "--max-picture-mb", "1"});
    EXPECT_EQ(r.status, 1);
    const auto lines = toolErrorLines(r);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_THAT(lines[0], HasSubstr("'" + (folder / "big.png") + "': it declares 1024x257 pixels, 1.1 MiB decoded, "
                                    "more than the limit of 1 MiB"));
    // The refusal comes before the output folder is made.
    EXPECT_FALSE(fs::exists(folder / "frames"));
}

// An interrupted run leaves neither a file under the final name nor its
// temporary file, and says it was interrupted.
TEST_F(RenderFootage, InterruptedVideoRunLeavesNoFile) {
    const std::string out = folder / "long.mkv";
    // The child redirects stderr to a file and stdout to /dev/null, then becomes the tool; it
    // exits with 127 only if execl fails.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string err = folder / "stderr";
        std::freopen(err.c_str(), "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        ::execl(ORIN_RENDER_EXE, ORIN_RENDER_EXE, "--size", "64x36", "--frames", "100000", "--out", out.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The temporary file appears once everything is checked, just before
    // the first frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 20 ms, for up to 60 s, for the hidden temporary file; namesIn lists hidden
    // names, which is why it is used here.
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : namesIn(folder.path())) started |= name.rfind(".long.mkv.partial-", 0) == 0;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started) << slurp(folder / "stderr");
    // WIFEXITED holds only if the tool caught the signal and exited by itself, not if the signal
    // killed it.
    ASSERT_TRUE(WIFEXITED(status)) << "the tool stops by itself, cleaning up";
    // 128 + 15 = 143, the usual shell code for a process ended by SIGTERM.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_THAT(slurp(folder / "stderr"), HasSubstr("interrupted by SIGTERM"));
    EXPECT_FALSE(fs::exists(out));
    // Only the stderr file written by the child remains: no video and no temporary file.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"stderr"});
}

}  // namespace
}  // namespace orin::testing
