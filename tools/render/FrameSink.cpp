/*
 * Implements the two sinks that openFrameSink chooses between. One is a folder of numbered picture
 * files handled by OutputFolder. The other is a single video file, encoded by VideoWriter into a
 * PendingFile's temporary path. Callers write every frame and then call finish. Only the video
 * sink does any work in finish: it closes the writer first and then commits the pending file under
 * its final name.
 */
#include "tools/render/FrameSink.h"

#include "host/HostError.h"
#include "media/VideoWriter.h"
#include "tools/render/OutputFolder.h"
#include "tools/render/PendingFile.h"

namespace orin::render {
namespace {

using media::VideoFormat;
using media::videoFormatForPath;
using media::VideoWriter;

class FolderSink : public FrameSink {
public:
    // The folder is prepared in the constructor from the expected frame count. write ignores the
    // presentation ticks, because picture files carry no time.
    explicit FolderSink(const SinkSettings& s) : folder_(OutputFolder::prepare(s.out, s.frameCount)) {}
    void write(std::size_t index, const media::Image& picture, std::int64_t) override {
        folder_.writeFrame(index, picture);
    }
    void finish() override {}
    std::string description() const override { return folder_.folder(); }

private:
    OutputFolder folder_;
};

class VideoSink : public FrameSink {
public:
    // file_ is constructed before writer_, so the temporary path already exists when the writer
    // opens it. The writer receives the size, time base, frame rate and background from the
    // settings unchanged.
    VideoSink(const SinkSettings& s, const VideoFormat& format)
        : format_(format),
          file_(s.out),
          writer_(file_.temporaryPath(), format, s.width, s.height, s.timeBase, s.frameRate, s.background) {}
    void write(std::size_t, const media::Image& picture, std::int64_t ticks) override { writer_.write(picture, ticks); }
    // finish must run before the sink is destroyed; without it the temporary file is removed and
    // nothing appears under the final name.
    void finish() override {
        writer_.finish();
        file_.commit();
    }
    std::string description() const override { return file_.finalPath() + " (" + format_.name + ")"; }

private:
    // Held by reference to the format found by videoFormatForPath; no copy of it is made.
    const VideoFormat& format_;
    PendingFile file_;  // declared before the writer: the file is removed after the writer has closed it
    VideoWriter writer_;
};

}  // namespace

std::unique_ptr<FrameSink> openFrameSink(const SinkSettings& settings) {
    // The output name alone decides the kind of sink. A name taken for video with no matching
    // format is an error, not a fallback to a folder.
    if (isVideoOutputName(settings.out)) {
        const VideoFormat* format = videoFormatForPath(settings.out);
        if (!format) throw host::HostError("no video format for '" + settings.out + "'");
        return std::make_unique<VideoSink>(settings, *format);
    }
    return std::make_unique<FolderSink>(settings);
}

}  // namespace orin::render
