/*
 * Picks one of three fixed formats from a file's extension, then builds, in order, the muxer, the
 * encoder, the stream, a reusable frame and an RGBA-to-encoder converter, all before any picture
 * arrives. write() turns each picture into straight or premultiplied RGBA as the format needs,
 * converts it into the one shared frame, sends it to the encoder and passes every packet ready so
 * far to the muxer. finish() flushes the encoder with a null frame, drains it to its end, writes
 * the trailer and closes the file, and does all this only once. Every library failure goes through
 * fail(), which adds what the muxer and encoder logged.
 */
#include "media/VideoWriter.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "media/FileNames.h"
#include "media/MediaError.h"
#include "media/StageTimer.h"

namespace orin::media {
namespace {

// Fields in order: muxer, encoder, pixel format, whether alpha is kept, and the name shown. 4:2:0
// halves the chroma both ways, so H.264 needs even sides.
const VideoFormat kH264{"mp4", "libx264", AV_PIX_FMT_YUV420P, false, "H.264"};
// 10-bit 4:4:4 with an alpha plane: no chroma subsampling, so any size passes the check in the
// constructor.
const VideoFormat kProRes{"mov", "prores_ks", AV_PIX_FMT_YUVA444P10LE, true, "ProRes 4444"};
// FFV1 is fed BGRA as is: not YUV, so it gets no colour description and no matrix.
const VideoFormat kFfv1{"matroska", "ffv1", AV_PIX_FMT_BGRA, true, "FFV1"};

// Encoder options: H.264 of high quality for viewing (preset veryfast at
// CRF 17: on the effect's pictures as close to the source as medium at
// CRF 18, by PSNR and SSIM, for under half the encoder's time and about a
// quarter more bytes), ProRes in
// its 4444 profile under Apple's vendor tag so QuickTime takes it, FFV1
// version 3 with a checksum per slice.
void setEncoderOptions(AVCodecContext& encoder, const VideoFormat& format) {
    const std::string name = format.encoder;
    // Only these three encoder names get options; any other encoder runs on the library's
    // defaults.
    if (name == "libx264") {
        av_opt_set(encoder.priv_data, "preset", "veryfast", 0);
        av_opt_set(encoder.priv_data, "crf", "17", 0);
    } else if (name == "prores_ks") {
        av_opt_set(encoder.priv_data, "profile", "4444", 0);
        av_opt_set(encoder.priv_data, "vendor", "apl0", 0);
    } else if (name == "ffv1") {
        encoder.level = 3;
        av_opt_set(encoder.priv_data, "slicecrc", "1", 0);
    }
}

}  // namespace

// The pointers are to file-scope constants, so they outlive any VideoWriter, which keeps only a
// reference to its format. "clip.MOV" gives ProRes, as the extension is lowered first.
const VideoFormat* videoFormatForPath(const std::string& path) {
    const std::string extension = lowerExtension(path);
    if (extension == ".mp4") return &kH264;
    if (extension == ".mov") return &kProRes;
    if (extension == ".mkv") return &kFfv1;
    return nullptr;
}

VideoWriter::VideoWriter(const std::string& path, const VideoFormat& format, std::uint32_t width,
                         std::uint32_t height, AVRational timeBase, AVRational frameRate)
    : path_(path), format_(format), width_(width), height_(height) {
    const AVCodec* codec = avcodec_find_encoder_by_name(format.encoder);
    if (!codec)
        throw MediaError(std::string("this build of FFmpeg has no ") + format.encoder + " encoder, which " +
                        format.name + " output needs");
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(format.pixelFormat);
    // The shifts give the chroma block size: for YUV420P both are 1, so 1921x1080 fails (1921 % 2
    // = 1); for the other two formats both are 0 and the divisor is 1.
    if ((width % (1u << layout->log2_chroma_w)) || (height % (1u << layout->log2_chroma_h)))
        throw MediaError(std::string(format.name) + " output needs an even width and height; " +
                        std::to_string(width) + "x" + std::to_string(height) + " is not");

    AVFormatContext* allocated = nullptr;
    // The container comes from the muxer name; the path is only passed along as the file name.
    int status = avformat_alloc_output_context2(&allocated, nullptr, format.container, path.c_str());
    if (status < 0 || !allocated) fail("cannot set up the container", status);
    muxer_.reset(allocated);
    log_.attach(*muxer_);
    // No random segment id, creation date or library version in the
    // container: the same pictures give the same file.
    muxer_->flags |= AVFMT_FLAG_BITEXACT;

    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) throw MediaError("out of memory setting up the encoder for '" + path + "'");
    AVCodecContext& encoder = *encoder_;
    // One log serves both muxer and encoder, so fail() reports whichever of them spoke.
    log_.attach(encoder);
    encoder.width = int(width);
    encoder.height = int(height);
    encoder.pix_fmt = format.pixelFormat;
    encoder.time_base = timeBase;
    encoder.framerate = frameRate;
    encoder.sample_aspect_ratio = AVRational{1, 1};
    encoder.thread_count = 0;
    // These tags match the BT.709 limited-range conversion the scaler is given below.
    if (ffmpeg::isYuv(format.pixelFormat)) {
        encoder.colorspace = AVCOL_SPC_BT709;
        encoder.color_primaries = AVCOL_PRI_BT709;
        encoder.color_trc = AVCOL_TRC_BT709;
        encoder.color_range = AVCOL_RANGE_MPEG;
    }
    // Containers that want global headers get the codec setup in the encoder's extradata; this
    // must be set before avcodec_open2.
    if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    setEncoderOptions(encoder, format);
    status = avcodec_open2(&encoder, codec, nullptr);
    if (status < 0) fail(std::string("the ") + format.encoder + " encoder refused its settings", status);

    stream_ = avformat_new_stream(muxer_.get(), nullptr);
    if (!stream_) throw MediaError("out of memory setting up the stream of '" + path + "'");
    stream_->time_base = timeBase;
    stream_->avg_frame_rate = frameRate;
    // Copied after the encoder is open, so the stream also gets the extradata it produced.
    status = avcodec_parameters_from_context(stream_->codecpar, &encoder);
    if (status < 0) fail("cannot set up the stream", status);

    status = avio_open(&muxer_->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) throw MediaError("cannot create '" + path + "': " + ffmpeg::errorText(status));
    AVDictionary* options = nullptr;
    // MP4 players can start before the whole file has arrived.
    if (std::string(format.container) == "mp4") av_dict_set(&options, "movflags", "+faststart", 0);
    // Writing the header may change the stream's time base, which is why drain() rescales every
    // packet.
    status = avformat_write_header(muxer_.get(), &options);
    av_dict_free(&options);
    if (status < 0) fail("cannot write the file header", status);

    frame_ = ffmpeg::makeFrame();
    frame_->format = format.pixelFormat;
    frame_->width = int(width);
    frame_->height = int(height);
    // Some encoders (ProRes) write the colour description of the frame,
    // not the one of the context.
    frame_->colorspace = encoder.colorspace;
    frame_->color_primaries = encoder.color_primaries;
    frame_->color_trc = encoder.color_trc;
    frame_->color_range = encoder.color_range;
    // Allocated once and reused for every picture.
    status = av_frame_get_buffer(frame_.get(), 0);
    if (status < 0) fail("cannot allocate a frame", status);
    packet_ = ffmpeg::makePacket();

    scaler_.reset(sws_getContext(int(width), int(height), AV_PIX_FMT_RGBA, int(width), int(height),
                                 format.pixelFormat, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                 nullptr, nullptr));
    if (!scaler_) throw MediaError("cannot convert RGBA pictures for the " + std::string(format.encoder) + " encoder");
    if (ffmpeg::isYuv(format.pixelFormat)) {
        const int* bt709 = sws_getCoefficients(AVCOL_SPC_BT709);
        // Source RGB is full range (1), the target is limited range (0), brightness 0, and
        // contrast and saturation 1.0 in 16.16 fixed point (1 << 16).
        sws_setColorspaceDetails(scaler_.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
}

// Always throws; a status of 0 or more adds no error text.
void VideoWriter::fail(const std::string& what, int status) const {
    throw MediaError("'" + path_ + "': " +
                     log_.withWords(what + (status < 0 ? ": " + ffmpeg::errorText(status) : std::string())));
}

void VideoWriter::write(const Image& picture, std::int64_t ticks) {
    if (picture.width != width_ || picture.height != height_)
        throw MediaError("'" + path_ + "': a " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                        " picture for a " + std::to_string(width_) + "x" + std::to_string(height_) + " video");
    const StageClock::time_point start = StageClock::now();
    // Video formats with alpha store it straight; without alpha the
    // converter takes the premultiplied colour and leaves the alpha out.
    const Image* rgba = &picture;
    // A picture that is already premultiplied goes to a format without alpha with no copy; every
    // other case fills staging_.
    if (format_.alpha) {
        staging_ = toStraight(picture);
        rgba = &staging_;
    } else if (!picture.premultiplied) {
        staging_ = toPremultiplied(picture);
        rgba = &staging_;
    }
    // The encoder may still hold a reference to the last buffer; this gives a buffer it does not
    // share.
    int status = av_frame_make_writable(frame_.get());
    if (status < 0) fail("cannot reuse the frame buffer", status);
    const std::uint8_t* source[4] = {rgba->pixels.data(), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {int(rgba->rowBytes()), 0, 0, 0};
    sws_scale(scaler_.get(), source, sourceStride, 0, int(height_), frame_->data, frame_->linesize);
    // From here on, time counts as encoding, including drain() and the writes to the file.
    times_.convertSeconds += secondsSince(start);
    const StageTimer timer(times_.encodeSeconds);
    frame_->pts = ticks;
    status = avcodec_send_frame(encoder_.get(), frame_.get());
    // frames_ counts accepted frames and is used only in messages.
    if (status < 0) fail("the encoder refused frame " + std::to_string(frames_), status);
    ++frames_;
    // The encoder may keep frames back (lookahead), so a write can yield no packet, or packets of
    // earlier frames.
    drain(false);
}

void VideoWriter::drain(bool flushing) {
    for (;;) {
        int status = avcodec_receive_packet(encoder_.get(), packet_.get());
        // EAGAIN ends a drain during writing; EOF is expected only after the flush, and otherwise
        // it fails below.
        if (status == AVERROR(EAGAIN) || (flushing && status == AVERROR_EOF)) return;
        if (status < 0) fail("encoding failed", status);
        // Packets come stamped in the encoder's time base (the caller's), and the muxer wants the
        // stream's.
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        status = av_interleaved_write_frame(muxer_.get(), packet_.get());
        if (status < 0) fail("cannot write to the file", status);
        // Muxers do not all pass on a failed write of their buffered
        // output; the file's own error does not wait for the last frame.
        if (muxer_->pb && muxer_->pb->error < 0) fail("cannot write to the file", muxer_->pb->error);
    }
}

void VideoWriter::finish() {
    // Marked before the work, so a call after a failed finish returns without trying again.
    if (finished_) return;
    finished_ = true;
    const StageTimer timer(times_.encodeSeconds);
    // A null frame puts the encoder into draining mode, in which it ends with EOF.
    int status = avcodec_send_frame(encoder_.get(), nullptr);
    if (status < 0) fail("cannot flush the encoder", status);
    drain(true);
    status = av_write_trailer(muxer_.get());
    if (status < 0) fail("cannot complete the file", status);
    status = avio_closep(&muxer_->pb);
    if (status < 0) fail("cannot complete the file", status);
}

}  // namespace orin::media
