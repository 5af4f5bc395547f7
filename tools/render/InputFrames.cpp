/*
 * Turns an input spec into a sorted list of still-picture paths whose first frames share one size,
 * then decodes one picture per frame on demand. resolve decides by the path's status: a folder is
 * listed for .png/.jpg/.jpeg files, a regular file is taken alone, and a path that does not exist
 * is expanded as a glob pattern. It then reads the pictures it will use, records the first one's
 * width and height, and trims the list to that count. load maps a frame index onto the list modulo
 * its length and rejects a picture whose size no longer matches.
 */
#include "tools/render/InputFrames.h"

#include <glob.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/HostError.h"
#include "media/StillImageReader.h"

namespace orin::render {
namespace {

namespace fs = std::filesystem;
using host::HostError;
using media::readStillImage;

// The extension is compared case-insensitively, so "Shot.JPG" gives ".jpg" and passes; a file
// without an extension gives "" and is skipped. Bytes go through unsigned char so values above 127
// stay valid for tolower.
bool hasStillExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code error;
    // The error_code form means an unreadable folder, or a failure partway through the listing,
    // ends the loop and is reported below rather than thrown as filesystem_error. Subfolders and
    // other files are skipped, and the listing order does not matter because resolve sorts it.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && hasStillExtension(it->path())) paths.push_back(it->path().string());
    if (error) throw HostError("cannot list input folder '" + folder + "': " + error.message());
    if (paths.empty())
        throw HostError("input folder '" + folder + "' has no pictures (PNG or JPEG files: .png, .jpg, .jpeg)");
    return paths;
}

// A path that does not exist reaches here from resolve, so a plain misspelt file name ends up in
// glob as well; matches that are folders are dropped.
std::vector<std::string> expandGlob(const std::string& pattern) {
    glob_t matches{};
    const int status = glob(pattern.c_str(), 0, nullptr, &matches);
    std::vector<std::string> paths;
    if (status == 0)
        for (std::size_t i = 0; i < matches.gl_pathc; ++i)
            if (fs::is_regular_file(matches.gl_pathv[i])) paths.push_back(matches.gl_pathv[i]);
    // The match list is released before any of the throws below.
    globfree(&matches);
    // A read error while scanning gives GLOB_ABORTED; no match at all leaves paths empty and is
    // handled next.
    if (status == GLOB_ABORTED) throw HostError("cannot read the folder of input pattern '" + pattern + "'");
    if (paths.empty()) {
        if (pattern.find_first_of("*?[") == std::string::npos)
            throw HostError("input '" + pattern + "' does not exist");
        throw HostError("no input files match '" + pattern + "'");
    }
    return paths;
}

}  // namespace

InputFrames InputFrames::resolve(const std::string& spec, std::size_t framesToRender) {
    InputFrames frames;
    std::error_code error;
    // With the error_code overload, a path whose status cannot be found does not throw; it falls
    // through to glob expansion.
    const fs::file_status status = fs::status(spec, error);
    if (fs::is_directory(status))
        frames.paths_ = listFolder(spec);
    else if (fs::is_regular_file(status))
        frames.paths_ = {spec};
    else if (fs::exists(status))
        throw HostError("input '" + spec +
                        "' is a device or special file, not a video, a picture or a folder of pictures");
    else
        frames.paths_ = expandGlob(spec);
    // Sorting is byte-wise on the whole path, so "f10.png" comes before "f2.png"; a folder listing
    // and glob matches end up in the same order.
    std::sort(frames.paths_.begin(), frames.paths_.end());
    // Examples: 5 files with 30 frames to render gives 5, and load loops them; 200 files with 30
    // gives 30; 0 frames to render is counted as 1.
    const std::size_t used = std::min(frames.paths_.size(), std::max<std::size_t>(framesToRender, 1));
    for (std::size_t i = 0; i < used; ++i) {
        const std::string& path = frames.paths_[i];
        // Every picture that will be used is decoded here once to check its size; load decodes it
        // again for each frame.
        const media::Image picture = readStillImage(path);
        if (i == 0) {
            frames.width_ = picture.width;
            frames.height_ = picture.height;
        } else if (picture.width != frames.width_ || picture.height != frames.height_) {
            throw HostError("input '" + path + "' is " + std::to_string(picture.width) + "x" +
                            std::to_string(picture.height) + " but '" + frames.paths_.front() + "' is " +
                            std::to_string(frames.width_) + "x" + std::to_string(frames.height_) +
                            ": all input frames must have one size");
        }
    }
    // Files past the frames to render are never read.
    frames.paths_.resize(used);
    return frames;
}

media::Image InputFrames::load(std::size_t frame) const {
    // With 5 paths, frame 7 reads paths_[2]; the modulo keeps the index in range of the non-empty
    // list resolve leaves.
    const std::string& path = paths_.at(frame % paths_.size());
    media::Image image = readStillImage(path);
    // Catches a file replaced on disk between resolve and the render.
    if (image.width != width_ || image.height != height_)
        throw HostError("input '" + path + "' changed size while rendering");
    return image;
}

}  // namespace orin::render
