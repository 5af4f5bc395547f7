/*
 * Implements the shared FFmpeg helpers: allocators that throw when they fail, the YUV test, error
 * text, and a log kept per context. The first LibraryLog installs onLibraryLog as the process-wide
 * callback. Each error-level message is traced from its logging object to the LibraryLog stored in
 * a codec or format context's opaque. add() then joins the parts into whole lines and keeps the
 * last 16. take() and withWords() hand those lines out and clear them.
 */
#include "media/FFmpegSupport.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "media/MediaError.h"

namespace orin::media::ffmpeg {
namespace {

// At most this many lines are kept per log: the last ones tell the cause.
constexpr std::size_t kKeptLines = 16;

// The LibraryLog a logging object belongs to: a codec or format context's
// `opaque`, reached from a private context through its parent.
LibraryLog* owner(void* object) {
    // Walks up at most four parent links, following each class's parent_log_context_offset, until
    // it reaches a codec or format context. A null class or a zero offset ends the walk with no
    // owner.
    for (int depth = 0; object && depth < 4; ++depth) {
        const AVClass* type = *static_cast<const AVClass* const*>(object);
        if (!type) return nullptr;
        if (type == avcodec_get_class()) return static_cast<LibraryLog*>(static_cast<AVCodecContext*>(object)->opaque);
        if (type == avformat_get_class())
            return static_cast<LibraryLog*>(static_cast<AVFormatContext*>(object)->opaque);
        if (type->parent_log_context_offset == 0) return nullptr;
        object = *reinterpret_cast<void**>(static_cast<std::uint8_t*>(object) + type->parent_log_context_offset);
    }
    return nullptr;
}

void onLibraryLog(void* object, int level, const char* format, va_list arguments) {
    // Only AV_LOG_ERROR and more severe levels pass, since lower numbers are more severe.
    // Warnings, info and debug messages are dropped, and so are messages with no object.
    if (level > AV_LOG_ERROR || !object) return;
    LibraryLog* log = owner(object);
    if (!log) return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    log->add(text);
}

}  // namespace

Frame makeFrame() {
    Frame frame(av_frame_alloc());
    if (!frame) throw MediaError("out of memory for a video frame");
    return frame;
}

Packet makePacket() {
    Packet packet(av_packet_alloc());
    if (!packet) throw MediaError("out of memory for a video packet");
    return packet;
}

bool isYuv(AVPixelFormat format) {
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
    return description && !(description->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) &&
           description->nb_components >= 3;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

LibraryLog::LibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(onLibraryLog); });
}

void LibraryLog::add(const char* text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    partial_ += text;
    for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        std::string line = partial_.substr(0, end);
        partial_.erase(0, end + 1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        // The oldest line is dropped once 16 are held, so a 17th line pushes out the first.
        if (lines_.size() == kKeptLines) lines_.erase(lines_.begin());
        lines_.push_back(std::move(line));
    }
}

std::vector<std::string> LibraryLog::take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    lines.swap(lines_);
    return lines;
}

std::string LibraryLog::withWords(const std::string& cause) {
    const std::vector<std::string> lines = take();
    if (lines.empty()) return cause;
    // With the cause "decode failed" and the last line "x", this gives "decode failed (x)"; an
    // empty cause gives the line alone.
    return cause.empty() ? lines.back() : cause + " (" + lines.back() + ")";
}

}  // namespace orin::media::ffmpeg
