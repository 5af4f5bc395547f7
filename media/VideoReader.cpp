#include "media/VideoReader.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "media/MediaError.h"
#include "media/StageTimer.h"

namespace orin::media {
namespace {

// "cause (the library's own words)" when the library logged an error.
std::string withLibraryWords(const std::string& cause) {
    const std::string words = ffmpeg::takeLastLibraryError();
    return words.empty() ? cause : cause + " (" + words + ")";
}

// Matroska keeps a track's length as a "DURATION" tag, "HH:MM:SS.fraction".
double matroskaTrackSeconds(const AVStream& stream) {
    const AVDictionaryEntry* tag = av_dict_get(stream.metadata, "DURATION", nullptr, 0);
    unsigned hours = 0, minutes = 0;
    double seconds = 0;
    if (!tag || std::sscanf(tag->value, "%u:%u:%lf", &hours, &minutes, &seconds) != 3) return 0;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

// The decoder for a stream: VP9 with an alpha channel (WebM's alpha_mode)
// needs libvpx's decoder, as FFmpeg's own VP9 decoder drops the alpha.
const AVCodec* decoderFor(const AVStream& stream) {
    if (stream.codecpar->codec_id == AV_CODEC_ID_VP9) {
        const AVDictionaryEntry* alpha = av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
        if (alpha && std::string(alpha->value) == "1")
            if (const AVCodec* libvpx = avcodec_find_decoder_by_name("libvpx-vp9")) return libvpx;
    }
    return avcodec_find_decoder(stream.codecpar->codec_id);
}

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

bool isYuv(const AVPixFmtDescriptor& format) {
    return !(format.flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) && format.nb_components >= 3;
}

}  // namespace

VideoReader::VideoReader(const std::string& path) : path_(path) {
    ffmpeg::captureLibraryLog();
    ffmpeg::takeLastLibraryError();
    open();
    scanPackets();
    // The scan read the file to its end: open it afresh for decoding rather
    // than trusting every demuxer to seek back to the first frame.
    decoder_.reset();
    format_.reset();
    open();
}

VideoReader::VideoReader(const std::string& device, const AVInputFormat* deviceFormat)
    : path_(device), device_(deviceFormat) {
    ffmpeg::captureLibraryLog();
    ffmpeg::takeLastLibraryError();
    open();
}

void VideoReader::restart() {
    if (device_) throw MediaError("camera '" + path_ + "' cannot start again");
    decoder_.reset();
    format_.reset();
    open();
    scalerFormat_ = -1;
    frameIndex_ = 0;
    firstTimestamp_ = AV_NOPTS_VALUE;
    lastTicks_ = -1;
    draining_ = false;
    finished_ = false;
}

void VideoReader::open() {
    AVFormatContext* opened = nullptr;
    int status = avformat_open_input(&opened, path_.c_str(), device_, nullptr);
    if (status < 0 && device_)
        throw MediaError("cannot open camera '" + path_ + "': " + withLibraryWords(ffmpeg::errorText(status)));
    if (status < 0) {
        if (status == AVERROR(ENOENT) || status == AVERROR(EACCES) || status == AVERROR(EISDIR))
            throw MediaError("cannot open '" + path_ + "': " + ffmpeg::errorText(status));
        const std::string words = ffmpeg::takeLastLibraryError();
        // A QuickTime or MP4 file keeps its index (the moov atom) at the end
        // unless made for streaming: a cut copy or a recording that never
        // finished has none.
        if (words.find("moov atom not found") != std::string::npos && startsWithIsoBox(path_))
            throw MediaError("'" + path_ + "' is truncated or was never finished: it has no index (" + words + ")");
        // The demuxer chosen by the name has nothing to add about a file
        // that is not of its kind at all.
        const bool helpful = !words.empty() && words.find("moov atom not found") == std::string::npos;
        throw MediaError("'" + path_ + "' is not a video file that can be read: " + ffmpeg::errorText(status) +
                        (helpful ? " (" + words + ")" : ""));
    }
    format_.reset(opened);
    status = avformat_find_stream_info(format_.get(), nullptr);
    if (status < 0)
        throw MediaError("cannot read the streams of '" + path_ + "': " + withLibraryWords(ffmpeg::errorText(status)));
    stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_ < 0) throw MediaError("'" + path_ + "' has no video stream");
    const AVStream& stream = *format_->streams[stream_];
    const AVCodecParameters& parameters = *stream.codecpar;
    if (parameters.width <= 0 || parameters.height <= 0)
        throw MediaError("'" + path_ + "' declares a picture size of " + std::to_string(parameters.width) + "x" +
                        std::to_string(parameters.height));
    if (parameters.width > int(kMaxImageSide) || parameters.height > int(kMaxImageSide))
        throw MediaError("'" + path_ + "' declares " + std::to_string(parameters.width) + "x" +
                        std::to_string(parameters.height) + " pixels, more than the " +
                        std::to_string(kMaxImageSide) + "x" + std::to_string(kMaxImageSide) + " accepted");
    width_ = std::uint32_t(parameters.width);
    height_ = std::uint32_t(parameters.height);
    timeBase_ = stream.time_base;
    frameRate_ = stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0 ? stream.avg_frame_rate
                 : stream.r_frame_rate.num > 0 && stream.r_frame_rate.den > 0 ? stream.r_frame_rate
                                                                              : AVRational{0, 1};

    const AVCodec* codec = decoderFor(stream);
    if (!codec)
        throw MediaError("'" + path_ + "' holds " + avcodec_get_name(parameters.codec_id) +
                        " video, which this build of FFmpeg cannot decode");
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_) throw MediaError("out of memory opening '" + path_ + "'");
    status = avcodec_parameters_to_context(decoder_.get(), &parameters);
    if (status >= 0) {
        decoder_->pkt_timebase = stream.time_base;
        // Decoders allocate from the sizes the stream declares; cap them
        // at what the tool renders.
        decoder_->max_pixels = std::int64_t(kMaxImageSide) * kMaxImageSide;
        decoder_->thread_count = 0;
        status = avcodec_open2(decoder_.get(), codec, nullptr);
    }
    if (status < 0)
        throw MediaError("cannot decode the " + std::string(codec->name) + " video of '" + path_ +
                        "': " + withLibraryWords(ffmpeg::errorText(status)));
    packet_ = ffmpeg::makePacket();
    decoded_ = ffmpeg::makeFrame();
}

void VideoReader::scanPackets() {
    const AVStream& stream = *format_->streams[stream_];
    std::int64_t firstPts = AV_NOPTS_VALUE, endPts = AV_NOPTS_VALUE, lastDuration = 0;
    int status = 0;
    while ((status = av_read_frame(format_.get(), packet_.get())) >= 0) {
        if (packet_->stream_index == stream_) {
            if (packet_->flags & AV_PKT_FLAG_CORRUPT)
                throw MediaError("'" + path_ + "' is damaged or truncated: video packet " +
                                std::to_string(packetCount_) + " is incomplete");
            ++packetCount_;
            if (packet_->pts != AV_NOPTS_VALUE) {
                if (firstPts == AV_NOPTS_VALUE || packet_->pts < firstPts) firstPts = packet_->pts;
                const std::int64_t end = packet_->pts + std::max<std::int64_t>(packet_->duration, 0);
                if (endPts == AV_NOPTS_VALUE || end > endPts) endPts = end;
                if (packet_->duration > 0) lastDuration = packet_->duration;
            }
        }
        av_packet_unref(packet_.get());
    }
    if (status != AVERROR_EOF)
        throw MediaError("'" + path_ + "' is damaged or truncated: " + withLibraryWords(ffmpeg::errorText(status)) +
                        " after " + std::to_string(packetCount_) + " frames");
    if (packetCount_ == 0) throw MediaError("'" + path_ + "' has no video frames");
    if (stream.nb_frames > 0 && packetCount_ < stream.nb_frames)
        throw MediaError("'" + path_ + "' is truncated: it declares " + std::to_string(stream.nb_frames) +
                        " frames but holds " + std::to_string(packetCount_));
    // A cut Matroska file keeps its header, which states the track's length.
    const double declared = matroskaTrackSeconds(stream);
    if (declared > 0 && firstPts != AV_NOPTS_VALUE) {
        const double held = double(endPts - firstPts) * av_q2d(stream.time_base);
        const double slack = 0.5 * double(lastDuration) * av_q2d(stream.time_base) + 1e-3;
        if (held + slack < declared) {
            char text[160];
            std::snprintf(text, sizeof text, "is truncated: it declares %.3f s of video but holds %.3f s", declared,
                          held);
            throw MediaError("'" + path_ + "' " + text);
        }
    }
}

std::string VideoReader::decoderName() const { return decoder_ ? decoder_->codec->name : ""; }

bool VideoReader::read(VideoFrame& frame) {
    // Everything but the conversion counts as decoding.
    struct Timer {
        StageTimes& times;
        double convertBefore = times.convertSeconds;
        StageClock::time_point start = StageClock::now();
        ~Timer() { times.decodeSeconds += secondsSince(start) - (times.convertSeconds - convertBefore); }
    } timer{times_};
    while (!finished_) {
        if (receive(frame)) return true;
        if (finished_) break;
        if (draining_) continue;
        const int status = av_read_frame(format_.get(), packet_.get());
        if (status == AVERROR_EOF) {
            draining_ = true;
            avcodec_send_packet(decoder_.get(), nullptr);
            continue;
        }
        if (status < 0)
            throw MediaError("'" + path_ + "' is damaged or truncated: " + withLibraryWords(ffmpeg::errorText(status)) +
                            " after " + std::to_string(frameIndex_) + " frames");
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_.get());
            continue;
        }
        const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
        av_packet_unref(packet_.get());
        if (sent < 0 && sent != AVERROR(EAGAIN))
            throw MediaError("'" + path_ + "' has damaged video data near frame " + std::to_string(frameIndex_) +
                            ": " + withLibraryWords(ffmpeg::errorText(sent)));
    }
    return false;
}

// One decoded frame if the decoder has one ready. Sets finished_ when the
// decoder is drained.
bool VideoReader::receive(VideoFrame& frame) {
    const int status = avcodec_receive_frame(decoder_.get(), decoded_.get());
    if (status == AVERROR(EAGAIN)) return false;
    if (status == AVERROR_EOF) {
        finished_ = true;
        return false;
    }
    if (status < 0)
        throw MediaError("'" + path_ + "' has damaged video data near frame " + std::to_string(frameIndex_) + ": " +
                        withLibraryWords(ffmpeg::errorText(status)));
    struct Unref {
        AVFrame* frame;
        ~Unref() { av_frame_unref(frame); }
    } unref{decoded_.get()};
    if ((decoded_->flags & AV_FRAME_FLAG_CORRUPT) || decoded_->decode_error_flags)
        throw MediaError("'" + path_ + "' has damaged video data in frame " + std::to_string(frameIndex_) +
                        withLibraryWords(""));
    if (decoded_->width != int(width_) || decoded_->height != int(height_))
        throw MediaError("'" + path_ + "' changes its picture size at frame " + std::to_string(frameIndex_) + " (" +
                        std::to_string(width_) + "x" + std::to_string(height_) + " to " +
                        std::to_string(decoded_->width) + "x" + std::to_string(decoded_->height) +
                        "): all frames must have one size");

    // Times count from the first frame. A frame without a timestamp, or one
    // not after the previous frame's, is placed one frame duration after it,
    // so the host's clock never stands still or runs backwards.
    std::int64_t timestamp = decoded_->best_effort_timestamp;
    if (firstTimestamp_ == AV_NOPTS_VALUE && timestamp != AV_NOPTS_VALUE) firstTimestamp_ = timestamp;
    std::int64_t ticks = timestamp == AV_NOPTS_VALUE ? -1 : timestamp - firstTimestamp_;
    if (ticks <= lastTicks_) {
        std::int64_t step = decoded_->pkt_duration > 0 ? decoded_->pkt_duration : 0;
        if (step <= 0 && frameRate_.num > 0) step = av_rescale_q(1, av_inv_q(frameRate_), timeBase_);
        ticks = lastTicks_ + std::max<std::int64_t>(step, 1);
    }
    lastTicks_ = ticks;
    frame.ticks = ticks;
    frame.seconds = double(ticks) * av_q2d(timeBase_);
    convert(*decoded_, frame.picture);
    ++frameIndex_;
    return true;
}

// Any pixel format to RGBA through swscale, then premultiplied. YUV is read
// with the matrix and range the stream declares; a stream that declares no
// matrix gets BT.709 from 720 lines up and BT.601 below, as players do.
void VideoReader::convert(const AVFrame& decoded, Image& picture) {
    const StageClock::time_point start = StageClock::now();
    if (!scaler_ || scalerFormat_ != decoded.format) {
        scaler_.reset(sws_getContext(decoded.width, decoded.height, AVPixelFormat(decoded.format), decoded.width,
                                     decoded.height, AV_PIX_FMT_RGBA,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                     nullptr));
        if (!scaler_)
            throw MediaError("'" + path_ + "': cannot convert its " +
                            std::string(av_get_pix_fmt_name(AVPixelFormat(decoded.format))) + " pictures to RGBA");
        scalerFormat_ = decoded.format;
        const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(AVPixelFormat(decoded.format));
        if (description && isYuv(*description)) {
            int colourSpace = decoded.colorspace;
            if (colourSpace == AVCOL_SPC_UNSPECIFIED || colourSpace == AVCOL_SPC_RESERVED)
                colourSpace = decoded.height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
            const bool fullRange = decoded.color_range == AVCOL_RANGE_JPEG ||
                                   decoded.format == AV_PIX_FMT_YUVJ420P || decoded.format == AV_PIX_FMT_YUVJ422P ||
                                   decoded.format == AV_PIX_FMT_YUVJ444P;
            const int* coefficients = sws_getCoefficients(colourSpace);
            sws_setColorspaceDetails(scaler_.get(), coefficients, fullRange, sws_getCoefficients(AVCOL_SPC_BT709), 1,
                                     0, 1 << 16, 1 << 16);
        }
    }
    picture = Image(width_, height_, false);
    std::uint8_t* destination[4] = {picture.pixels.data(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {int(picture.rowBytes()), 0, 0, 0};
    sws_scale(scaler_.get(), decoded.data, decoded.linesize, 0, decoded.height, destination, destinationStride);
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(AVPixelFormat(decoded.format));
    const bool alpha = description && (description->flags & AV_PIX_FMT_FLAG_ALPHA);
    // Premultiplied in place; an opaque picture already is.
    if (alpha) {
        for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                picture.pixels[i + c] = premultiplyChannel(picture.pixels[i + c], picture.pixels[i + 3]);
    } else {
        for (std::size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
    }
    picture.premultiplied = true;
    times_.convertSeconds += secondsSince(start);
}

}  // namespace orin::media
