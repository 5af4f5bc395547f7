#include "media/VideoInput.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <fstream>

#include "media/Image.h"
#include "media/MediaError.h"

namespace orin::media {
namespace {

// Whether the file starts like a QuickTime or MP4 file: a box whose type
// is one that can come first. A text file named .mp4 does not.
bool startsWithIsoBox(const std::string& path) {
    char head[8] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(head, sizeof head)) return false;
    const std::string type(head + 4, 4);
    for (const char* first : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"})
        if (type == first) return true;
    return false;
}

}  // namespace

VideoInput openVideoInput(const std::string& path, ffmpeg::LibraryLog& log, const AVInputFormat* device,
                          const DeviceOptions& options) {
    log.take();
    // Made here rather than by avformat_open_input, so that what the
    // demuxer logs while opening goes to `log` too.
    AVFormatContext* opened = avformat_alloc_context();
    if (!opened) throw MediaError("out of memory opening '" + path + "'");
    log.attach(*opened);
    AVDictionary* settings = nullptr;
    for (const auto& [name, value] : options) av_dict_set(&settings, name.c_str(), value.c_str(), 0);
    int status = avformat_open_input(&opened, path.c_str(), device, &settings);  // frees it on failure
    av_dict_free(&settings);
    if (status < 0 && device)
        throw MediaError("cannot open camera '" + path + "': " + log.withWords(ffmpeg::errorText(status)));
    if (status < 0) {
        if (status == AVERROR(ENOENT) || status == AVERROR(EACCES) || status == AVERROR(EISDIR))
            throw MediaError("cannot open '" + path + "': " + ffmpeg::errorText(status));
        const std::vector<std::string> lines = log.take();
        const std::string words = lines.empty() ? std::string() : lines.back();
        // A QuickTime or MP4 file keeps its index (the moov atom) at the end
        // unless made for streaming: a cut copy or a recording that never
        // finished has none.
        if (words.find("moov atom not found") != std::string::npos && startsWithIsoBox(path))
            throw MediaError("'" + path + "' is truncated or was never finished: it has no index (" + words + ")");
        // The demuxer chosen by the name has nothing to add about a file
        // that is not of its kind at all.
        const bool helpful = !words.empty() && words.find("moov atom not found") == std::string::npos;
        throw MediaError("'" + path + "' is not a video file that can be read: " + ffmpeg::errorText(status) +
                         (helpful ? " (" + words + ")" : ""));
    }
    VideoInput input;
    input.format.reset(opened);
    status = avformat_find_stream_info(opened, nullptr);
    if (status < 0)
        throw MediaError("cannot read the streams of '" + path + "': " + log.withWords(ffmpeg::errorText(status)));
    input.stream = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (input.stream < 0) throw MediaError("'" + path + "' has no video stream");
    const AVCodecParameters& parameters = *input.videoStream().codecpar;
    if (parameters.width <= 0 || parameters.height <= 0)
        throw MediaError("'" + path + "' declares a picture size of " + std::to_string(parameters.width) + "x" +
                         std::to_string(parameters.height));
    if (parameters.width > int(kMaxImageSide) || parameters.height > int(kMaxImageSide))
        throw MediaError("'" + path + "' declares " + std::to_string(parameters.width) + "x" +
                         std::to_string(parameters.height) + " pixels, more than the " +
                         std::to_string(kMaxImageSide) + "x" + std::to_string(kMaxImageSide) + " accepted");
    return input;
}

}  // namespace orin::media
