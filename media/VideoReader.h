// Frames of a video file, decoded in presentation order through FFmpeg's
// libraries into premultiplied RGBA pictures, each with its time from the
// stream's timestamps. Any container and codec the libraries can read;
// alpha is kept where the codec carries it (ProRes 4444, VP9 with alpha,
// FFV1, PNG in a container...), other pictures come out opaque.
//
// Opening reads only what the first frames need: a whole file is checked
// apart, before it is used, where that is wanted (VideoFileCheck.h).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "media/FFmpegSupport.h"
#include "media/Image.h"
#include "media/VideoInput.h"

namespace orin::media {

struct VideoFrame {
    Image picture;  // premultiplied RGBA, top row first
    // Presentation time from the start of the clip: `ticks` in the stream's
    // time base, and the same in seconds.
    std::int64_t ticks = 0;
    double seconds = 0.0;
};

// A frame the decoder reported or concealed as damaged, or frames missing.
struct VideoDamage {
    std::int64_t frame = 0;  // from 0, in decoding order of the pictures given
    std::string what;        // "slice CRC mismatch", "the stream ends after 20 of its 24 frames"
};

class VideoReader {
public:
    // Opens the file, its best video stream and its decoder. With `device`,
    // a demuxer of FFmpeg's device layer (media/CameraInput.h makes one),
    // `path` names a capture device (a camera), whose stream has no end,
    // opened with `options` (its size, its rate).
    // Throws MediaError naming the file or camera and the cause.
    explicit VideoReader(const std::string& path, const AVInputFormat* device = nullptr,
                         DeviceOptions options = {});
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    const std::string& path() const { return path_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    // The stream's time base, in which VideoFrame::ticks are counted.
    AVRational timeBase() const { return timeBase_; }
    // Frames per second the stream declares (average, else nominal); 0/1
    // when it declares none.
    AVRational frameRate() const { return frameRate_; }

    // Decodes the next frame; false after the last. Throws MediaError
    // for damaged data and for a frame whose size differs from the first.
    //
    // Damage the decoder gets past is noticed too: a frame it flags as
    // corrupt, an error it logs while decoding (FFV1's "slice CRC
    // mismatch", H.264's "error while decoding MB"), times that jump past
    // frames the decoder dropped (packets sent that gave no picture), a
    // stream that ends before the length it indexes (MP4, QuickTime). read() then throws MediaError naming the file and
    // the frame, unless keepGoingOnDamage() was set: the frame is then given
    // as decoded (concealed) and the damage listed in damage().
    bool read(VideoFrame& frame);
    void keepGoingOnDamage(bool keepGoing) { keepGoing_ = keepGoing; }
    // The damage found so far, when going on past it.
    const std::vector<VideoDamage>& damage() const { return damage_; }
    // Starts again at the first frame, from a freshly opened file (as after
    // construction), with times counted from 0 again: for footage played
    // in a loop. Throws MediaError; not for devices.
    void restart();

    // Wall-clock time read() has spent so far, for measurements: in the
    // demuxer and decoder, and converting to premultiplied RGBA.
    struct StageTimes {
        double decodeSeconds = 0.0;
        double convertSeconds = 0.0;
    };
    const StageTimes& stageTimes() const { return times_; }

private:
    void open();
    bool feedDecoder();
    bool receive(VideoFrame& frame);
    void convert(const AVFrame& decoded, Image& picture);
    void damaged(std::int64_t frame, const std::string& what);
    void checkLength();

    // Where the decoder's input stands: packets are read and sent; one is
    // held until the decoder takes it; the end of the stream is to be sent
    // (and held like a packet); the end has been sent.
    enum class Feed { Reading, Holding, Ending, Ended };

    std::string path_;
    const AVInputFormat* device_ = nullptr;  // set for capture devices
    DeviceOptions options_;
    // What the demuxer and the decoder log; before them, so that they
    // outlive them.
    ffmpeg::LibraryLog formatLog_;
    ffmpeg::LibraryLog decoderLog_;
    ffmpeg::InputFormat format_;
    ffmpeg::CodecContext decoder_;
    ffmpeg::Packet packet_;
    ffmpeg::Frame decoded_;
    ffmpeg::Scaler scaler_;
    int scalerFormat_ = -1;
    int stream_ = -1;
    AVRational timeBase_{0, 1};
    AVRational frameRate_{0, 1};
    std::uint32_t width_ = 0, height_ = 0;
    std::int64_t frameIndex_ = 0;
    std::int64_t firstTimestamp_ = AV_NOPTS_VALUE;
    std::int64_t lastTicks_ = -1;
    Feed feed_ = Feed::Reading;
    bool finished_ = false;
    // The frames the stream declares (0: unknown); the times of the packets
    // sent whose pictures have not come out yet.
    std::int64_t declaredFrames_ = 0;
    std::set<std::int64_t> sentTimes_;
    bool keepGoing_ = false;
    std::vector<VideoDamage> damage_;
    StageTimes times_;
};

}  // namespace orin::media
