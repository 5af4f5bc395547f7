// orin-render decodes on a thread ahead of the GL thread and writes on a
// thread behind it. A failure on either (damaged video data part-way, a
// disk that fills up part-way) and an interrupt stop the run as a failure
// on the GL thread does: one error line, the frames written so far counted
// right and each of them whole, no temporary file and no final video file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "RenderToolRun.h"
#include "media/FFmpegSupport.h"
#include "media/PngIO.h"
#include "media/VideoWriter.h"
#include "support/FootageFiles.h"
#include "support/TempFolder.h"

namespace orin::testing {
namespace render_workers {  // helpers named apart from the other files of the unity batch
namespace {

namespace fs = std::filesystem;
using media::Image;
using ::testing::HasSubstr;

constexpr std::uint32_t kWidth = 64, kHeight = 36;

// Names in a folder, hidden ones included, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// frame_0000.png ... for the first `count` frames.
std::vector<std::string> frameNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04zu.png", i);
        names.push_back(name);
    }
    return names;
}

// An H.264 clip (.mp4) or an FFV1 one with a checksum per slice (.mkv).
void writeH264Clip(const std::string& path, int frames) {
    media::VideoWriter writer(path, *media::videoFormatForPath(path), kWidth, kHeight, AVRational{1, 25},
                              AVRational{25, 1});
    for (int i = 0; i < frames; ++i) writer.write(busyPicture(kWidth, kHeight, i), i);
    writer.finish();
}

// Where the video packet `index` (in file order) lies: offset and size.
std::pair<std::int64_t, int> packetPlace(const std::string& path, int index) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return {-1, 0};
    std::pair<std::int64_t, int> place{-1, 0};
    AVPacket* packet = av_packet_alloc();
    for (int seen = 0; av_read_frame(format, packet) >= 0; av_packet_unref(packet))
        if (format->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && seen++ == index)
            place = {packet->pos, packet->size};
    av_packet_free(&packet);
    avformat_close_input(&format);
    return place;
}

// The count in "N of M frames written".
std::size_t writtenCount(const std::string& line) {
    const std::size_t of = line.rfind(" of ", line.find(" frames written"));
    const std::size_t start = line.rfind(' ', of - 1);
    return std::size_t(std::stoul(line.substr(start + 1, of - start - 1)));
}

class RenderWorkerFailure : public ::testing::Test {
protected:
    ToolRun run(const std::vector<std::string>& args) { return runRenderTool(args, folder.path()); }

    // The frames written are frame_0000 on, consecutive, each a whole
    // picture of the run's size, and as many as the message says.
    void expectWholeFramesAsCounted(const std::string& out, const std::string& line) {
        const std::vector<std::string> names = namesIn(out);
        EXPECT_EQ(names, frameNames(writtenCount(line))) << line;
        for (const std::string& name : names) {
            const Image frame = media::readPng(out + "/" + name);
            EXPECT_EQ(frame.width, kWidth) << name;
            EXPECT_EQ(frame.height, kHeight) << name;
        }
    }

    TempFolder folder;
};

// A clip whose packets are all there (the whole-file check before the run
// passes) but one in the middle holds damaged data: the decoder thread
// fails part-way, after the frames before it have been rendered.
TEST_F(RenderWorkerFailure, DamagedPacketPartWayStopsTheRunWithOneMessage) {
    const int frames = 24;
    writeH264Clip(folder / "clip.mp4", frames);
    std::vector<std::uint8_t> bytes = readBytes(folder / "clip.mp4");
    const auto [offset, size] = packetPlace(folder / "clip.mp4", frames / 2);
    ASSERT_GT(offset, 0);
    ASSERT_GT(size, 8);
    // The packet's first NAL unit claims more bytes than the packet holds
    // (MP4 stores H.264 as 4-byte lengths, each followed by its unit): the
    // container is whole, the video data is not.
    for (int i = 0; i < 4; ++i) bytes[std::size_t(offset + i)] = 0x7F;
    writeBytes(folder / "damaged.mp4", bytes);

    for (const std::string out : {"frames", "look.mkv"}) {
        SCOPED_TRACE(out);
        const ToolRun r = run({"--input", folder / "damaged.mp4", "--out", folder / out, "--quiet"});
        EXPECT_EQ(r.status, 1);
        const auto lines = toolErrorLines(r);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_THAT(lines[0], HasSubstr("'" + (folder / "damaged.mp4") + "' has damaged video data"));
        if (out == "frames") {
            EXPECT_THAT(lines[0], HasSubstr("of " + std::to_string(frames) + " frames written"));
            const std::size_t written = writtenCount(lines[0]);
            EXPECT_GT(written, 0u) << "the frames before the damage are rendered";
            EXPECT_LT(written, std::size_t(frames));
            expectWholeFramesAsCounted(folder / out, lines[0]);
        } else {
            EXPECT_THAT(lines[0], HasSubstr("no video written to " + (folder / out)));
        }
    }
    EXPECT_THAT(namesIn(folder.path()), ::testing::ElementsAre("clip.mp4", "damaged.mp4", "frames", "stderr", "stdout"))
        << "no video file, final or temporary";
}

// FFV1 checks each slice against its checksum, and on a mismatch logs
// "slice CRC mismatch" and hides the damage (it takes the slice from the
// frame before) without flagging the frame. The file's packets are whole,
// so only the decoder can tell. The run stops at that frame, naming it; with
// --keep-going it renders every frame and lists the damaged one.
TEST_F(RenderWorkerFailure, ADamagedFfv1SliceStopsTheRunNamingTheFrameOrIsListedWithKeepGoing) {
    const int frames = 24, damagedFrame = 12;
    writeH264Clip(folder / "clip.mkv", frames);
    std::vector<std::uint8_t> bytes = readBytes(folder / "clip.mkv");
    const auto [offset, size] = packetPlace(folder / "clip.mkv", damagedFrame);
    ASSERT_GT(offset, 0);
    ASSERT_GT(size, 64);
    bytes[std::size_t(offset + size / 2)] ^= 0x5A;
    writeBytes(folder / "damaged.mkv", bytes);
    const std::string input = folder / "damaged.mkv";

    const ToolRun stopped = run({"--input", input, "--out", folder / "look.mkv", "--quiet"});
    EXPECT_EQ(stopped.status, 1);
    auto lines = toolErrorLines(stopped);
    ASSERT_EQ(lines.size(), 1u) << stopped.err;
    EXPECT_THAT(lines[0], HasSubstr("'" + input + "' has damaged video data in frame " + std::to_string(damagedFrame) +
                                    ": slice CRC mismatch"));
    EXPECT_FALSE(fs::exists(folder / "look.mkv"));

    const ToolRun kept = run({"--input", input, "--out", folder / "frames", "--quiet", "--keep-going"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(namesIn(folder / "frames"), frameNames(frames));
    // FFmpeg logs the message in parts: the line is whole.
    EXPECT_THAT(kept.err, HasSubstr("'" + input + "' has 1 damaged frames, rendered as decoded:\n  frame " +
                                    std::to_string(damagedFrame) + ": slice CRC mismatch"));
    EXPECT_THAT(kept.err, HasSubstr("at 0.480000 seconds\n"));
}

// The disk fills up part-way. A PNG frame's temporary name leads to
// /dev/full, where every write fails with ENOSPC; a video file is held
// below a file size limit (with SIGXFSZ ignored, writes past it fail with
// EFBIG). The writer thread's failure stops the run.
TEST_F(RenderWorkerFailure, DiskFullPartWayStopsTheRunWithOneMessage) {
    const std::string frames = folder / "frames";
    fs::create_directories(frames);
    // A temporary name ends in the tool's process id: the shell links it
    // under its own id, which the tool keeps when the shell becomes it.
    const std::string partial = frames + "/.frame_0005.png.partial-";
    const std::string linkAndRun = "ln -s /dev/full " + shellQuoted(partial) + "$$ && exec " +
                                   shellCommand({ORIN_RENDER_EXE, "--size", "64x36", "--frames", "12", "--out", frames,
                                                 "--quiet"});
    const ToolRun png = runShell("sh -c " + shellQuoted(linkAndRun), folder.path());
    EXPECT_EQ(png.status, 1);
    auto lines = toolErrorLines(png);
    ASSERT_EQ(lines.size(), 1u) << png.err;
    EXPECT_THAT(lines[0], HasSubstr("cannot write '" + partial));
    EXPECT_THAT(lines[0], HasSubstr("': No space left on device"));
    EXPECT_THAT(lines[0], HasSubstr("5 of 12 frames written to " + frames));
    expectWholeFramesAsCounted(frames, lines[0]);

    // 8 blocks of 512 bytes: the first output the writer passes on goes past
    // it (the QuickTime muxer writes each frame as it comes).
    const std::string video = folder / "look.mov";
    const std::string command = "trap '' XFSZ; ulimit -f 8; exec " + shellQuoted(ORIN_RENDER_EXE) +
                                " --size 64x36 --frames 400 --quiet --out " + shellQuoted(video) + " 2>" +
                                shellQuoted(folder / "stderr") + " >/dev/null";
    const int raw = std::system(("sh -c " + shellQuoted(command)).c_str());
    ToolRun mkv;
    mkv.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    mkv.err = slurp(folder / "stderr");
    EXPECT_EQ(mkv.status, 1);
    lines = toolErrorLines(mkv);
    ASSERT_EQ(lines.size(), 1u) << mkv.err;
    EXPECT_THAT(lines[0], HasSubstr("cannot write to the file: File too large"))
        << "the failed write stops the run at once, not after the last frame";
    EXPECT_THAT(lines[0], HasSubstr("no video written to " + video));
    EXPECT_THAT(namesIn(folder.path()), ::testing::ElementsAre("frames", "stderr", "stdout"));
}

struct InterruptCase {
    const char* name;
    const char* out;      // in the test's folder
    const char* started;  // the name whose appearance shows frames are being written
};

class RenderWorkerInterrupt : public RenderWorkerFailure, public ::testing::WithParamInterface<InterruptCase> {};

// Ctrl-C while frames are being decoded, rendered and written: the run
// stops with its interrupt status; the frames in the folder are whole and
// as many as it says, a video is removed with its temporary file.
TEST_P(RenderWorkerInterrupt, StopsCleanlyWithWorkersRunning) {
    const InterruptCase& c = GetParam();
    writeH264Clip(folder / "clip.mp4", 300);
    const std::string out = folder / c.out;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string err = folder / "stderr";
        std::freopen(err.c_str(), "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        const std::string clip = folder / "clip.mp4";
        ::execl(ORIN_RENDER_EXE, ORIN_RENDER_EXE, "--input", clip.c_str(), "--out", out.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : namesIn(folder.path())) started |= name.rfind(c.started, 0) == 0;
        if (fs::is_directory(out))
            for (const std::string& name : namesIn(out)) started |= name.rfind(c.started, 0) == 0;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started) << slurp(folder / "stderr");
    ASSERT_TRUE(WIFEXITED(status)) << "the tool stops by itself, cleaning up";
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    ToolRun r;
    r.err = slurp(folder / "stderr");
    const auto lines = toolErrorLines(r);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_THAT(lines[0], HasSubstr("interrupted by SIGINT"));
    if (fs::is_directory(out)) {
        EXPECT_THAT(lines[0], HasSubstr("of 300 frames written"));
        EXPECT_GE(writtenCount(lines[0]), 2u);
        expectWholeFramesAsCounted(out, lines[0]);
        EXPECT_THAT(namesIn(folder.path()), ::testing::ElementsAre("clip.mp4", c.out, "stderr"));
    } else {
        EXPECT_THAT(lines[0], HasSubstr("no video written"));
        EXPECT_THAT(namesIn(folder.path()), ::testing::ElementsAre("clip.mp4", "stderr"));
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, RenderWorkerInterrupt,
                         ::testing::Values(InterruptCase{"Folder", "frames", "frame_0001.png"},
                                           InterruptCase{"H264", "look.mp4", ".look.mp4.partial-"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace render_workers
}  // namespace orin::testing
