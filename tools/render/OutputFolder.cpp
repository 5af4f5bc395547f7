/*
 * Prepares the folder that PNG frames go to and writes each frame under a hidden partial name
 * before renaming it into place. prepare rejects a path that is not a folder, creates the folder,
 * proves it writable with a probe file, and picks the zero-padded digit count from the frame
 * count; framePath and writeFrame then depend on both.
 */
#include "tools/render/OutputFolder.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/HostError.h"
#include "media/PngIO.h"

namespace orin::render {
namespace {

namespace fs = std::filesystem;
using host::HostError;

}  // namespace

OutputFolder OutputFolder::prepare(const std::string& folder, std::size_t frameCount) {
    std::error_code error;
    if (fs::exists(folder, error) && !fs::is_directory(folder, error))
        throw HostError("output '" + folder + "' exists and is not a folder");
    fs::create_directories(folder, error);
    if (error) throw HostError("cannot create output folder '" + folder + "': " + error.message());

    // The process id in the name keeps two runs writing to one folder from removing each other's
    // probe.
    const fs::path probe = fs::path(folder) / (".orin-render-probe-" + std::to_string(::getpid()));
    {
        std::ofstream out(probe, std::ios::binary);
        out << "probe";
        out.close();
        // The stream is checked after close, so a failure while flushing the bytes is caught as
        // well as a failure to open.
        if (!out) {
            fs::remove(probe, error);
            throw HostError("output folder '" + folder + "' is not writable");
        }
    }
    fs::remove(probe, error);

    OutputFolder output;
    output.folder_ = folder;
    // The width is 4 digits up to 10000 frames (frame_0000 to frame_9999). A count of 25000 passes
    // 10000 once and gives 5 digits, as in frame_00042.png.
    for (std::size_t limit = 10000; frameCount > limit; limit *= 10) ++output.digits_;
    return output;
}

std::string OutputFolder::framePath(std::size_t frame) const {
    char name[32];
    // Frame 7 with 4 digits gives frame_0007.png; an index wider than digits_ is printed in full,
    // not cut.
    std::snprintf(name, sizeof name, "frame_%0*zu.png", digits_, frame);
    return (fs::path(folder_) / name).string();
}

void OutputFolder::writeFrame(std::size_t frame, const media::Image& image) const {
    const fs::path final = framePath(frame);
    // For frame_0007.png the partial is .frame_0007.png.partial in the same folder; the leading
    // dot hides it, and the shared folder keeps the rename within one filesystem.
    const fs::path partial = final.parent_path() / ("." + final.filename().string() + ".partial");
    try {
        media::writePng(partial.string(), image);
    } catch (...) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
    std::error_code error;
    // An existing frame file of the same name is replaced by the rename.
    fs::rename(partial, final, error);
    if (error) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw HostError("cannot rename the finished frame to '" + final.string() + "': " + error.message());
    }
}

}  // namespace orin::render
