#include "tools/footage/FrameSink.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "media/PngIO.h"
#include "media/VideoWriter.h"
#include "tools/common/ToolError.h"
#include "tools/footage/PendingFile.h"

namespace orin::footage {
namespace {

namespace fs = std::filesystem;
using media::VideoFormat;
using media::VideoWriter;
using tools::ToolError;

// Makes the folder (and its parents) if missing and proves it writable by
// writing and removing a probe file.
void prepareFolder(const std::string& folder) {
    std::error_code error;
    if (fs::exists(folder, error) && !fs::is_directory(folder, error))
        throw ToolError("output '" + folder + "' exists and is not a folder");
    fs::create_directories(folder, error);
    if (error) throw ToolError("cannot create output folder '" + folder + "': " + error.message());
    const fs::path probe = fs::path(folder) / (".orin-render-probe-" + std::to_string(::getpid()));
    std::ofstream out(probe, std::ios::binary);
    out << "probe";
    out.close();
    fs::remove(probe, error);
    if (!out) throw ToolError("output folder '" + folder + "' is not writable");
}

// Frames as PNG files (straight RGBA; premultiplied pictures are converted).
class FolderSink : public FrameSink {
public:
    explicit FolderSink(const SinkSettings& s) : folder_(s.out), frameCount_(s.frameCount) { prepareFolder(folder_); }
    void write(std::size_t index, const media::Image& picture, std::int64_t) override {
        PendingFile file(framePath(folder_, index, frameCount_));
        media::writePng(file.temporaryPath(), picture);
        file.commit();
    }
    void finish() override {}
    void commit() override {}
    std::string description() const override { return folder_; }
    bool keepsFramesOnFailure() const override { return true; }

private:
    std::string folder_;
    std::size_t frameCount_;
};

// A video file; a format without alpha gets the pictures laid over the
// background colour.
class VideoSink : public FrameSink {
public:
    VideoSink(const SinkSettings& s, const VideoFormat& format)
        : format_(format),
          background_(s.background),
          file_(s.out),
          writer_(file_.temporaryPath(), format, s.width, s.height, s.timeBase, s.frameRate) {}
    void write(std::size_t, const media::Image& picture, std::int64_t ticks) override {
        if (format_.alpha) {
            writer_.write(picture, ticks);
            return;
        }
        media::layOverBackground(picture, background_, opaque_);
        writer_.write(opaque_, ticks);
    }
    void finish() override { writer_.finish(); }
    void commit() override { file_.commit(); }
    std::string description() const override { return file_.finalPath() + " (" + format_.name + ")"; }
    bool keepsFramesOnFailure() const override { return false; }

private:
    const VideoFormat& format_;
    media::Colour background_;
    media::Image opaque_;  // kept from frame to frame: one allocation per run
    PendingFile file_;  // declared before the writer: the file is removed after the writer has closed it
    VideoWriter writer_;
};

}  // namespace

bool isVideoOutput(const std::string& out) { return media::videoFormatForPath(out) != nullptr; }

std::string framePath(const std::string& folder, std::size_t frame, std::size_t frameCount) {
    int digits = 4;
    for (std::size_t limit = 10000; frameCount > limit; limit *= 10) ++digits;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%0*zu.png", digits, frame);
    return (fs::path(folder) / name).string();
}

std::unique_ptr<FrameSink> openFrameSink(const SinkSettings& settings) {
    if (const VideoFormat* format = media::videoFormatForPath(settings.out))
        return std::make_unique<VideoSink>(settings, *format);
    return std::make_unique<FolderSink>(settings);
}

}  // namespace orin::footage
