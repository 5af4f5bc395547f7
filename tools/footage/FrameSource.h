// Where the tools' input pictures come from: the built-in performer, still
// pictures, the frames of a video (CameraSource.h adds cameras), each frame
// with its presentation time. A source is read by one thread at a time
// (the decode-ahead worker, DecodeAhead.h); it opens without GL or a window,
// so a new one can be opened on any thread while another plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/DemoPerformer.h"
#include "media/FFmpegSupport.h"
#include "media/Image.h"
#include "media/PictureLimit.h"

namespace orin::footage {

struct SourceFrame {
    media::Image picture;
    // Presentation time: `ticks` of the source's time base, and in seconds
    // (the host time the frame is shown at).
    std::int64_t ticks = 0;
    double seconds = 0.0;
};

// What frameCount() says of a source that never ends.
constexpr std::size_t kEndless = SIZE_MAX;

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // The pictures' size.
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    // The frames it gives before its end: kEndless for one that never ends;
    // for a video as counted by the whole-file check (a few codecs give
    // more), 0 when it was not checked.
    virtual std::size_t frameCount() const = 0;
    // The unit of SourceFrame::ticks and the nominal frame rate.
    virtual AVRational timeBase() const = 0;
    virtual AVRational frameRate() const = 0;
    // "'clip.mp4'", "camera '/dev/video0'", "the built-in performer": for
    // messages.
    virtual std::string name() const = 0;

    // The next frame; false after the last. Throws tools::ToolError or
    // media::MediaError.
    virtual bool next(SourceFrame& frame) = 0;
    // The host time the frames are now wanted for, told by the thread that
    // shows them while next() runs on another (so thread-safe). A source
    // that follows it draws its next frame at that time (the performer of
    // a live window that follows the clock); the others let it be.
    virtual void follow(double /*hostSeconds*/) {}
    // The damaged frames of a video read past its damage
    // (FootageRequest::keepGoingOnDamage), "frame 12: slice CRC mismatch",
    // in order; empty for other sources. Read it once next() has stopped
    // running.
    virtual std::vector<std::string> damage() const { return {}; }
};

// What to open, as the tools' options say it.
struct FootageRequest {
    // A video file, or still pictures (one file, a folder or a glob);
    // empty: the built-in performer, `demo`, drawn at width x height.
    std::string input;
    media::DemoKind demo = media::DemoKind::Alpha;
    std::uint32_t width = 0, height = 0;
    // How many frames the performer and still pictures give (stills loop
    // over their files; a single picture asked for endlessly is given once).
    std::size_t frames = kEndless;
    // At most this many of a video's frames.
    std::size_t videoFrames = kEndless;
    // The performer's and the stills' frame i is at i / fps; a video's too
    // with `videoAtFps`, else at the stream's own times.
    double fps = 30.0;
    bool videoAtFps = false;
    // The performer is drawn at the host time it is wanted for
    // (FrameSource::follow), not at i / fps.
    bool performerFollowsHost = false;
    // A video starts again after its last frame, each pass where the one
    // before ended, so that time runs on.
    bool loopVideo = false;
    // A video is read to its end before its first frame is given, so that
    // a damaged or cut file is refused at once (media/VideoFileCheck.h);
    // the check also counts its frames.
    bool checkWholeFile = false;
    // A video's damaged frames are given as the decoder made them (hiding
    // what it could) and listed by FrameSource::damage(), instead of
    // ending the run with an error (media::VideoReader::read).
    bool keepGoingOnDamage = false;
    // Still pictures larger than this decoded are refused from their
    // headers (media/PictureLimit.h).
    std::uint64_t maxPictureBytes = media::kDefaultMaxPictureBytes;
};

// The source the request asks for, opened and checked (a missing or
// unreadable file, stills of two sizes). A single file is a still picture
// when its first bytes or its name say PNG or JPEG, else a video; a folder
// or glob is a still sequence. Throws tools::ToolError or media::MediaError.
std::unique_ptr<FrameSource> openFrameSource(const FootageRequest& request);

// Whether an input names a video file rather than still pictures: a single
// file that is neither PNG nor JPEG by its first bytes or its name.
bool isVideoInput(const std::string& input);

// Frames per second as a rational (30 -> 30/1, 29.97 -> 2997/100).
AVRational rateOf(double framesPerSecond);

}  // namespace orin::footage
