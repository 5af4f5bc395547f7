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

std::mutex logMutex;
std::string lastError;

void onLibraryLog(void* object, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) return;
    char line[512];
    int prefix = 0;  // without "[mov,mp4,... @ 0x55...]"
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &prefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return;
    std::lock_guard<std::mutex> lock(logMutex);
    lastError = text;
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

void captureLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(onLibraryLog); });
}

std::string takeLastLibraryError() {
    std::lock_guard<std::mutex> lock(logMutex);
    std::string text;
    text.swap(lastError);
    return text;
}

std::string withLibraryWords(const std::string& cause) {
    const std::string words = takeLastLibraryError();
    return words.empty() ? cause : cause + " (" + words + ")";
}

}  // namespace orin::media::ffmpeg
