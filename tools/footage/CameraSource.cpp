/*
 * Wraps the media layer's camera reader as a FrameSource: openCameraSource builds a CameraSource
 * whose constructor opens the device through media::openCamera, and each size, timing and name
 * query, and each next(), is passed on to that reader.
 */
#include "tools/footage/CameraSource.h"

#include "media/CameraInput.h"
#include "media/VideoReader.h"

namespace orin::footage {
namespace {

class CameraSource : public FrameSource {
public:
    CameraSource(const std::string& device, const media::CameraMode& mode) : reader_(media::openCamera(device, mode)) {}
    std::uint32_t width() const override { return reader_->width(); }
    std::uint32_t height() const override { return reader_->height(); }
    // A camera has no last frame, so the count is kEndless; next() returns false only when the
    // reader's read does.
    std::size_t frameCount() const override { return kEndless; }
    AVRational timeBase() const override { return reader_->timeBase(); }
    AVRational frameRate() const override { return reader_->frameRate(); }
    std::string name() const override { return "camera '" + reader_->path() + "'"; }
    bool next(SourceFrame& frame) override {
        media::VideoFrame decoded;
        if (!reader_->read(decoded)) return false;
        // The picture is moved out of the decoded frame, not copied; its ticks and seconds are
        // carried over as the reader gave them.
        frame.picture = std::move(decoded.picture);
        frame.ticks = decoded.ticks;
        frame.seconds = decoded.seconds;
        return true;
    }

private:
    std::unique_ptr<media::VideoReader> reader_;
};

}  // namespace

std::unique_ptr<FrameSource> openCameraSource(const std::string& device, const media::CameraMode& mode) {
    return std::make_unique<CameraSource>(device, mode);
}

}  // namespace orin::footage
