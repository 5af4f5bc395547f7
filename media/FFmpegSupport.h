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
#include <mutex>
#include <string>
#include <vector>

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
// tools report one message per failure instead. From the first LibraryLog
// on, the libraries' log is kept quiet and each error line goes to the
// LibraryLog of the reader or writer whose codec or format context logged
// it (FFmpeg hands the callback that context; a decoder's threads log
// through copies of it, which keep its `opaque`), assembled into whole
// lines from the parts it is logged in. Lines of contexts no LibraryLog
// owns (swscale's, a protocol's) are dropped. So a failure's message adds
// its own cause, never another thread's.
class LibraryLog {
public:
    LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    // Routes the lines logged for `context` here, through its `opaque`
    // (which nothing else may use). The LibraryLog must outlive the
    // context: declare it before.
    void attach(AVCodecContext& context) { context.opaque = this; }
    void attach(AVFormatContext& context) { context.opaque = this; }

    // The whole error lines logged since the previous call (the last few
    // of them), and forgets them. Thread-safe.
    std::vector<std::string> take();
    // "cause (the last error line)" when one was logged since the previous
    // call, else the cause alone; forgets the lines.
    std::string withWords(const std::string& cause);

    // For the log callback: a part of a line.
    void add(const char* text);

private:
    std::mutex mutex_;
    std::string partial_;            // a line not yet ended
    std::vector<std::string> lines_;
};

}  // namespace orin::media::ffmpeg
