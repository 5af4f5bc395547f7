#include "media/VideoReader.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <string>

#include "media/MediaError.h"
#include "media/StageTimer.h"
#include "media/VideoInput.h"

namespace orin::media {
namespace {

using ffmpeg::withLibraryWords;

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

}  // namespace

VideoReader::VideoReader(const std::string& path, const AVInputFormat* device, DeviceOptions options)
    : path_(path), device_(device), options_(std::move(options)) {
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
    feed_ = Feed::Reading;
    finished_ = false;
}

void VideoReader::open() {
    VideoInput input = openVideoInput(path_, device_, options_);
    format_ = std::move(input.format);
    stream_ = input.stream;
    const AVStream& stream = *format_->streams[stream_];
    const AVCodecParameters& parameters = *stream.codecpar;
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
    int status = avcodec_parameters_to_context(decoder_.get(), &parameters);
    if (status >= 0) {
        decoder_->pkt_timebase = stream.time_base;
        // Decoders allocate from the sizes the stream declares; cap them
        // at the largest picture accepted.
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

bool VideoReader::read(VideoFrame& frame) {
    // Everything but the conversion counts as decoding.
    struct Timer {
        StageTimes& times;
        double convertBefore = times.convertSeconds;
        StageClock::time_point start = StageClock::now();
        ~Timer() { times.decodeSeconds += secondsSince(start) - (times.convertSeconds - convertBefore); }
    } timer{times_};
    bool refused = false;
    while (!finished_) {
        if (receive(frame)) return true;
        if (finished_) break;
        // The decoder has nothing to hand out, so it must take input: one
        // that refuses it twice running would keep this loop going forever.
        const bool taken = feedDecoder();
        if (!taken && refused)
            throw MediaError("'" + path_ + "': the decoder neither gives a frame nor takes more data near frame " +
                             std::to_string(frameIndex_));
        refused = !taken;
    }
    return false;
}

// Sends the decoder its next input: the packet held back, else the next
// packet of the video stream, else the end of the stream. False when the
// decoder refused it (EAGAIN: it has frames to hand out first); the packet
// or the end is then held and sent again after they are received, so no
// packet is lost.
bool VideoReader::feedDecoder() {
    if (feed_ == Feed::Ended)
        throw MediaError("'" + path_ + "': the decoder stopped giving frames before the end of the stream");
    if (feed_ == Feed::Reading) {
        const int status = av_read_frame(format_.get(), packet_.get());
        if (status == AVERROR_EOF) {
            feed_ = Feed::Ending;
        } else if (status < 0) {
            throw MediaError("'" + path_ + "' is damaged or truncated: " + withLibraryWords(ffmpeg::errorText(status)) +
                             " after " + std::to_string(frameIndex_) + " frames");
        } else if (packet_->stream_index != stream_) {
            av_packet_unref(packet_.get());
            return true;
        } else {
            feed_ = Feed::Holding;
        }
    }
    const bool ending = feed_ == Feed::Ending;
    const int sent = avcodec_send_packet(decoder_.get(), ending ? nullptr : packet_.get());
    if (sent == AVERROR(EAGAIN)) return false;
    if (!ending) av_packet_unref(packet_.get());
    feed_ = ending ? Feed::Ended : Feed::Reading;
    if (sent < 0 && !ending)
        throw MediaError("'" + path_ + "' has damaged video data near frame " + std::to_string(frameIndex_) + ": " +
                         withLibraryWords(ffmpeg::errorText(sent)));
    return true;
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
    const AVPixelFormat format = AVPixelFormat(decoded.format);
    if (!scaler_ || scalerFormat_ != decoded.format) {
        scaler_.reset(sws_getContext(decoded.width, decoded.height, format, decoded.width, decoded.height,
                                     AV_PIX_FMT_RGBA, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                     nullptr, nullptr));
        if (!scaler_)
            throw MediaError("'" + path_ + "': cannot convert its " + std::string(av_get_pix_fmt_name(format)) +
                             " pictures to RGBA");
        scalerFormat_ = decoded.format;
        if (ffmpeg::isYuv(format)) {
            int colourSpace = decoded.colorspace;
            if (colourSpace == AVCOL_SPC_UNSPECIFIED || colourSpace == AVCOL_SPC_RESERVED)
                colourSpace = decoded.height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
            const bool fullRange = decoded.color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                                   format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
            const int* coefficients = sws_getCoefficients(colourSpace);
            sws_setColorspaceDetails(scaler_.get(), coefficients, fullRange, sws_getCoefficients(AVCOL_SPC_BT709), 1,
                                     0, 1 << 16, 1 << 16);
        }
    }
    picture = Image(width_, height_, false);
    std::uint8_t* destination[4] = {picture.pixels.data(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {int(picture.rowBytes()), 0, 0, 0};
    sws_scale(scaler_.get(), decoded.data, decoded.linesize, 0, decoded.height, destination, destinationStride);
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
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
