// orin-live's input on the CPU: a video plays in a loop past its end,
// frame by frame at a fixed step and catching up with the clock when frames
// are passed over; still pictures follow host time, a single one shown once;
// a damaged or missing input is refused when opened. What comes out is the
// texels the GL thread uploads, prepared off it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/InputTexture.h"
#include "media/DemoPerformer.h"
#include "media/MediaError.h"
#include "media/PngIO.h"
#include "media/VideoWriter.h"
#include "support/TempFolder.h"
#include "tools/live/LiveClock.h"
#include "tools/live/LiveSource.h"

namespace orin::live {
namespace {

using host::TexelBlock;
using testing::TempFolder;

constexpr std::uint8_t kShades[4] = {20, 90, 160, 230};
constexpr double kFrame = 1.0 / 30.0;

media::Image flat(std::uint8_t red) {
    media::Image picture(16, 8, false);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i] = red;
        picture.pixels[i + 1] = 40;
        picture.pixels[i + 2] = 200;
        picture.pixels[i + 3] = 255;
    }
    return picture;
}

// Four frames at 30 per second, each a flat colour of its own red (FFV1:
// lossless, so the red read back is the red written).
std::string writeFourFrameClip(const TempFolder& folder) {
    const std::string path = folder / "four.mkv";
    media::VideoWriter writer(path, *media::videoFormatForPath(path), 16, 8, AVRational{1, 30}, AVRational{30, 1});
    for (int i = 0; i < 4; ++i) writer.write(flat(kShades[i]), i);
    writer.finish();
    return path;
}

// The red of a flat picture's texels.
int redOf(const TexelBlock* texels) { return texels->texels[0]; }

LiveOptions inputOptions(const std::string& input) {
    LiveOptions options;
    options.input = input;
    return options;
}

TEST(LiveSource, AVideoLoopsPastItsEndFrameByFrameAtAFixedStep) {
    TempFolder folder;
    const auto source = openLiveSource(inputOptions(writeFourFrameClip(folder)), 960, 540, true);
    EXPECT_EQ(source->source().width(), 16u);
    EXPECT_EQ(source->source().height(), 8u);
    std::vector<int> reds;
    for (int frame = 0; frame < 11; ++frame) {
        const TexelBlock* texels = source->texelsAt(frame * kFrame);
        ASSERT_NE(texels, nullptr) << "frame " << frame << " brings the video's next picture";
        EXPECT_EQ(texels->width, 16u);
        reds.push_back(redOf(texels));
    }
    EXPECT_THAT(reds, ::testing::ElementsAre(20, 90, 160, 230, 20, 90, 160, 230, 20, 90, 160));
    EXPECT_EQ(source->texelsAt(10 * kFrame), nullptr) << "paused: the picture holds, nothing to upload";
    EXPECT_EQ(source->texelsAt(10.4 * kFrame), nullptr) << "the next frame is not due yet";
}

TEST(LiveSource, FollowingTheClockAVideoCatchesUpWithTheFrameDue) {
    TempFolder folder;
    const auto source = openLiveSource(inputOptions(writeFourFrameClip(folder)), 960, 540, false);
    const TexelBlock* first = source->texelsAt(0.0);
    ASSERT_NE(first, nullptr) << "the first picture is waited for";
    EXPECT_EQ(redOf(first), 20);
    // Host time jumps 2.5 loops ahead (a slow frame): frame 10 of the loop
    // is due (10 % 4 = 2). It arrives without the caller waiting for it.
    int red = -1;
    for (int attempt = 0; attempt < 500 && red != 160; ++attempt) {
        if (const TexelBlock* texels = source->texelsAt(10 * kFrame)) red = redOf(texels);
        if (red != 160) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(red, 160);
}

TEST(LiveSource, AtAFixedStepThePerformerIsDrawnAtEachFramesOwnTime) {
    const auto demo = openLiveSource(LiveOptions{}, 64, 36, true);
    for (int frame = 0; frame < 4; ++frame) {
        const TexelBlock* texels = demo->texelsAt(frame * kFrame);
        ASSERT_NE(texels, nullptr) << "frame " << frame;
        // Frame n at n / 30 s, the host time the fixed step gives it.
        const TexelBlock expected = host::InputTexture::prepareTexels(
            media::makeDemoFrame(64, 36, double(frame) / 30.0, media::DemoKind::Alpha));
        EXPECT_EQ(texels->texels, expected.texels) << "frame " << frame;
    }
    EXPECT_EQ(demo->texelsAt(3 * kFrame), nullptr) << "paused: the picture holds";

    // Closed (as when another input replaces it), its worker stops and the
    // last picture stands; the end of an endless input is then no failure.
    demo->close();
    demo->texelsAt(4 * kFrame);  // a frame already taken from the worker may still show
    EXPECT_EQ(demo->texelsAt(5 * kFrame), nullptr);
}

TEST(LiveSource, StillPicturesFollowHostTimeAndBadInputsAreRefused) {
    TempFolder folder;
    media::writePng(folder / "a.png", flat(20));
    media::writePng(folder / "b.png", flat(230));
    const auto stills = openLiveSource(inputOptions(folder.path()), 960, 540, true);
    ASSERT_NE(stills->texelsAt(0.0), nullptr);
    EXPECT_EQ(stills->texelsAt(0.5 * kFrame), nullptr) << "still the first picture";
    const TexelBlock* second = stills->texelsAt(1.0 * kFrame + 1e-9);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(redOf(second), 230);
    EXPECT_EQ(redOf(stills->texelsAt(2.0 * kFrame + 1e-9)), 20) << "looped";

    // A single picture is shown once and then stands, without an end of
    // the input being taken for a failure.
    for (const bool exact : {true, false}) {
        const auto single = openLiveSource(inputOptions(folder / "b.png"), 960, 540, exact);
        const TexelBlock* only = single->texelsAt(0.0);
        ASSERT_NE(only, nullptr);
        EXPECT_EQ(redOf(only), 230);
        for (int frame = 1; frame < 4; ++frame) EXPECT_EQ(single->texelsAt(frame * kFrame), nullptr) << exact;
    }

    const std::string garbage = folder / "clip.mp4";
    std::FILE* file = std::fopen(garbage.c_str(), "w");
    std::fputs("not a video", file);
    std::fclose(file);
    EXPECT_THROW(openLiveSource(inputOptions(garbage), 960, 540, false), media::MediaError);
    EXPECT_THROW(openLiveSource(inputOptions(folder / "missing.mp4"), 960, 540, false), std::runtime_error);
}

// At a fixed step, frame n of a still sequence shows at the window's host
// time for frame n, every one of them: no picture is shown twice or passed
// over where n / 30 s does not multiply back to n exactly (frame 31, 62...).
TEST(LiveSource, AtAFixedStepStillsTakeTurnsFrameByFrame) {
    TempFolder folder;
    media::writePng(folder / "a.png", flat(20));
    media::writePng(folder / "b.png", flat(230));
    const auto stills = openLiveSource(inputOptions(folder.path()), 960, 540, true);
    LiveClock clock(true);
    for (int frame = 0; frame < 130; ++frame) {
        const TexelBlock* texels = stills->texelsAt(clock.advance(0.0));
        ASSERT_NE(texels, nullptr) << "frame " << frame;
        ASSERT_EQ(redOf(texels), frame % 2 ? 230 : 20) << "frame " << frame;
    }
}

}  // namespace
}  // namespace orin::live
