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
    VideoInput input = openVideoInput(path_, formatLog_, device_, options_);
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

    // MP4 and QuickTime index every frame: the stream's length in frames.
    declaredFrames_ = device_ ? 0 : stream.nb_frames;
    sentTimes_.clear();

    const AVCodec* codec = decoderFor(stream);
    if (!codec)
        throw MediaError("'" + path_ + "' holds " + avcodec_get_name(parameters.codec_id) +
                         " video, which this build of FFmpeg cannot decode");
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_) throw MediaError("out of memory opening '" + path_ + "'");
    decoderLog_.attach(*decoder_);
    decoderLog_.take();
    int status = avcodec_parameters_to_context(decoder_.get(), &parameters);
    if (status >= 0) {
        decoder_->pkt_timebase = stream.time_base;
        // Decoders allocate from the sizes the stream declares; cap them
        // at the largest picture accepted.
        decoder_->max_pixels = std::int64_t(kMaxImageSide) * kMaxImageSide;
        decoder_->thread_count = 0;
        // FFV1 checks each slice as the frame it belongs to is decoded:
        // with slice threads (not frame threads, which decode ahead) what
        // it logs belongs to the frame received next.
        if (codec->id == AV_CODEC_ID_FFV1) decoder_->thread_type = FF_THREAD_SLICE;
        status = avcodec_open2(decoder_.get(), codec, nullptr);
    }
    if (status < 0)
        throw MediaError("cannot decode the " + std::string(codec->name) + " video of '" + path_ +
                         "': " + decoderLog_.withWords(ffmpeg::errorText(status)));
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
    checkLength();
    return false;
}

// At the end: a stream that gave fewer frames than it declares lost its
// last ones (a cut file whose header survived), beyond a frame's rounding.
void VideoReader::checkLength() {
    if (!sentTimes_.empty()) {
        const std::size_t dropped = sentTimes_.size();
        sentTimes_.clear();
        damaged(frameIndex_, "the decoder gave no picture for the last " + std::to_string(dropped) +
                                 (dropped == 1 ? " frame" : " frames"));
    }
    if (declaredFrames_ > 0 && frameIndex_ < declaredFrames_)
        damaged(frameIndex_, "the stream ends after " + std::to_string(frameIndex_) + " of its " +
                                 std::to_string(declaredFrames_) + " frames");
}

void VideoReader::damaged(std::int64_t frame, const std::string& what) {
    if (!keepGoing_)
        throw MediaError("'" + path_ + "' has damaged video data in frame " + std::to_string(frame) + ": " + what);
    damage_.push_back(VideoDamage{frame, what});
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
            throw MediaError("'" + path_ + "' is damaged or truncated: " + formatLog_.withWords(ffmpeg::errorText(status)) +
                             " after " + std::to_string(frameIndex_) + " frames");
        } else if (packet_->stream_index != stream_) {
            av_packet_unref(packet_.get());
            return true;
        } else {
            feed_ = Feed::Holding;
        }
    }
    const bool ending = feed_ == Feed::Ending;
    const std::int64_t sentTime = ending ? AV_NOPTS_VALUE : packet_->pts;
    const int sent = avcodec_send_packet(decoder_.get(), ending ? nullptr : packet_.get());
    if (sent == AVERROR(EAGAIN)) return false;
    // A bounded record: the decoder holds a few frames at most, and the
    // times are taken out as pictures come.
    if (sent >= 0 && sentTime != AV_NOPTS_VALUE && sentTimes_.size() < 64) sentTimes_.insert(sentTime);
    if (!ending) av_packet_unref(packet_.get());
    feed_ = ending ? Feed::Ended : Feed::Reading;
    if (sent < 0 && !ending)
        throw MediaError("'" + path_ + "' has damaged video data near frame " + std::to_string(frameIndex_) + ": " +
                         decoderLog_.withWords(ffmpeg::errorText(sent)));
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
                         decoderLog_.withWords(ffmpeg::errorText(status)));
    struct Unref {
        AVFrame* frame;
        ~Unref() { av_frame_unref(frame); }
    } unref{decoded_.get()};
    // What the decoder logged since the previous frame was said about
    // this one; a flag it sets is plainer still.
    const std::vector<std::string> logged = decoderLog_.take();
    if (!logged.empty())
        damaged(frameIndex_, logged.back());
    else if ((decoded_->flags & AV_FRAME_FLAG_CORRUPT) || decoded_->decode_error_flags)
        damaged(frameIndex_, "the decoder marks it damaged");
    // Pictures come out in time order: packets sent with earlier times that
    // gave none were dropped by the decoder, so the times jump past frames
    // the file holds (a gap in the packets' own times is variable-rate
    // footage, not damage).
    if (decoded_->pts != AV_NOPTS_VALUE) {
        std::size_t dropped = 0;
        while (!sentTimes_.empty() && *sentTimes_.begin() < decoded_->pts) {
            sentTimes_.erase(sentTimes_.begin());
            ++dropped;
        }
        sentTimes_.erase(decoded_->pts);
        if (dropped)
            damaged(frameIndex_, "the decoder gave no picture for " + std::to_string(dropped) +
                                     (dropped == 1 ? " frame" : " frames") + " before it (the times jump)");
    }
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
