// What the video reader and writer share about FFmpeg's libraries: one owner
// per kind of FFmpeg object (each freed through the library's own function),
// what a pixel format is, error codes as text, and the libraries' log kept
// out of the terminal.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace orin::media::ffmpeg {

struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFree {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
// A demuxer opened with avformat_open_input.
struct InputClose {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
// A muxer from avformat_alloc_output_context2: its file, when opened, is
// closed here too.
struct OutputFree {
    void operator()(AVFormatContext* format) const {
        if (format->pb && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Scaler = std::unique_ptr<SwsContext, ScalerFree>;
using InputFormat = std::unique_ptr<AVFormatContext, InputClose>;
using OutputFormat = std::unique_ptr<AVFormatContext, OutputFree>;

// Allocating constructors; throw MediaError when memory runs out.
Frame makeFrame();
Packet makePacket();

// Whether pictures of this pixel format are stored as YUV (luma and
// chroma), which needs a colour matrix and range to and from RGB.
bool isYuv(AVPixelFormat format);

// av_strerror's text for an FFmpeg error code.
std::string errorText(int code);

// The libraries print their own warnings and errors on standard error; the
// tool reports one message per failure instead. From the first call on,
// their log is kept quiet and the last error line is remembered, so a
// failure message can add the library's own words. Thread-safe.
void captureLibraryLog();
// The last error line logged since the previous call (empty if none), and
// forgets it.
std::string takeLastLibraryError();
// "cause (the library's own words)" when the library logged an error since
// the previous call, else the cause alone.
std::string withLibraryWords(const std::string& cause);

}  // namespace orin::media::ffmpeg
