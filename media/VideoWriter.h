// Encodes RGBA pictures into a video file through FFmpeg's libraries: H.264
// in MP4 (opaque), ProRes 4444 in QuickTime and FFV1 in Matroska (both with
// alpha, FFV1 lossless).
#pragma once

#include <cstdint>
#include <string>

#include "media/FFmpegSupport.h"
#include "media/Image.h"

namespace orin::media {

struct VideoFormat {
    const char* container;  // FFmpeg muxer name
    const char* encoder;    // FFmpeg encoder name
    AVPixelFormat pixelFormat;
    bool alpha;             // false: only the premultiplied colour is kept
    const char* name;       // as the tool tells it, e.g. "H.264"
};

// The format written for an output name: .mp4 H.264, .mov ProRes 4444,
// .mkv FFV1 (any letter case); nullptr for any other name.
const VideoFormat* videoFormatForPath(const std::string& path);

class VideoWriter {
public:
    // Opens the encoder and creates `path` (written under that very name;
    // the container comes from `format`, not from the name). Frames are
    // stamped in `timeBase`; `frameRate` is the nominal rate players show.
    // Throws MediaError when the encoder is missing from this build of
    // FFmpeg, refuses the size, or the file cannot be created.
    VideoWriter(const std::string& path, const VideoFormat& format, std::uint32_t width, std::uint32_t height,
                AVRational timeBase, AVRational frameRate);
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Encodes one picture of the writer's size, presented at `ticks` of the
    // time base; ticks must increase from frame to frame. A format without
    // alpha keeps the premultiplied colour, which is the picture over black:
    // lay it over another colour first (media::layOverBackground).
    void write(const Image& picture, std::int64_t ticks);
    // Encodes what the encoder still holds and completes the file. Throws
    // MediaError when the file cannot be completed (disk full...).
    void finish();

    // Wall-clock time write() and finish() have spent so far, for
    // measurements: converting pictures to the encoder's pixel format, and
    // encoding and writing to the file.
    struct StageTimes {
        double convertSeconds = 0.0;
        double encodeSeconds = 0.0;
    };
    const StageTimes& stageTimes() const { return times_; }

private:
    void drain(bool flushing);
    [[noreturn]] void fail(const std::string& what, int status) const;

    std::string path_;
    const VideoFormat& format_;
    std::uint32_t width_, height_;
    // What the muxer and encoder log; before them, so that it outlives them.
    mutable ffmpeg::LibraryLog log_;
    ffmpeg::OutputFormat muxer_;
    ffmpeg::CodecContext encoder_;
    ffmpeg::Frame frame_;
    ffmpeg::Packet packet_;
    ffmpeg::Scaler scaler_;
    AVStream* stream_ = nullptr;
    Image staging_;
    std::uint64_t frames_ = 0;
    bool finished_ = false;
    StageTimes times_;
};

}  // namespace orin::media
