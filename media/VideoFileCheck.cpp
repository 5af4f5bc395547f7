/*
 * Reads every packet of a video's chosen stream without decoding it. While reading, it counts the
 * packets and tracks the span their presentation times cover. It then compares what was held
 * against what the container declares: the stream's frame count and, for Matroska, the track's
 * DURATION tag. A packet flagged corrupt, a read error before the normal end, no packets at all,
 * or a shortfall against either declaration throws MediaError; otherwise the packet count is
 * returned.
 */
#include "media/VideoFileCheck.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cstdio>

#include "media/MediaError.h"
#include "media/VideoInput.h"

namespace orin::media {
namespace {

// Matroska keeps a track's length as a "DURATION" tag, "HH:MM:SS.fraction".
double matroskaTrackSeconds(const AVStream& stream) {
    const AVDictionaryEntry* tag = av_dict_get(stream.metadata, "DURATION", nullptr, 0);
    unsigned hours = 0, minutes = 0;
    double seconds = 0;
    // A missing tag, or one without all three fields, gives 0, which the caller takes as nothing
    // declared; "00:01:02.500" gives 62.5.
    if (!tag || std::sscanf(tag->value, "%u:%u:%lf", &hours, &minutes, &seconds) != 3) return 0;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

}  // namespace

std::int64_t checkVideoFile(const std::string& path) {
    ffmpeg::LibraryLog log;
    const VideoInput input = openVideoInput(path, log);
    const AVStream& stream = input.videoStream();
    const ffmpeg::Packet packet = ffmpeg::makePacket();
    std::int64_t packets = 0;
    std::int64_t firstPts = AV_NOPTS_VALUE, endPts = AV_NOPTS_VALUE, lastDuration = 0;
    int status = 0;
    while ((status = av_read_frame(input.format.get(), packet.get())) >= 0) {
        if (packet->stream_index == input.stream) {
            if (packet->flags & AV_PKT_FLAG_CORRUPT)
                throw MediaError("'" + path + "' is damaged or truncated: video packet " + std::to_string(packets) +
                                 " is incomplete");
            ++packets;
            if (packet->pts != AV_NOPTS_VALUE) {
                // Packets arrive in decode order, not presentation order, so the span runs from
                // the smallest pts to the largest pts plus duration, with a negative duration
                // counted as 0.
                if (firstPts == AV_NOPTS_VALUE || packet->pts < firstPts) firstPts = packet->pts;
                const std::int64_t end = packet->pts + std::max<std::int64_t>(packet->duration, 0);
                if (endPts == AV_NOPTS_VALUE || end > endPts) endPts = end;
                if (packet->duration > 0) lastDuration = packet->duration;
            }
        }
        av_packet_unref(packet.get());
    }
    if (status != AVERROR_EOF)
        throw MediaError("'" + path + "' is damaged or truncated: " +
                         log.withWords(ffmpeg::errorText(status)) + " after " + std::to_string(packets) +
                         " frames");
    if (packets == 0) throw MediaError("'" + path + "' has no video frames");
    if (stream.nb_frames > 0 && packets < stream.nb_frames)
        throw MediaError("'" + path + "' is truncated: it declares " + std::to_string(stream.nb_frames) +
                         " frames but holds " + std::to_string(packets));
    // A cut Matroska file keeps its header, which states the track's length.
    const double declared = matroskaTrackSeconds(stream);
    if (declared > 0 && firstPts != AV_NOPTS_VALUE) {
        const double held = double(endPts - firstPts) * av_q2d(stream.time_base);
        // The slack is half a frame plus 1 ms. At time base 1/1000 with 40-tick frames it is 0.021
        // s, so a file declaring 10.000 s passes holding 9.990 s and fails holding 9.960 s.
        const double slack = 0.5 * double(lastDuration) * av_q2d(stream.time_base) + 1e-3;
        if (held + slack < declared) {
            char text[160];
            std::snprintf(text, sizeof text, "is truncated: it declares %.3f s of video but holds %.3f s", declared,
                          held);
            throw MediaError("'" + path + "' " + text);
        }
    }
    return packets;
}

}  // namespace orin::media
