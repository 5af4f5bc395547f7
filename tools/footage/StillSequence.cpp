/*
 * Turns an input naming a folder, one file or a glob pattern into a sorted list of picture paths.
 * It reads each file that will be used once to fix a common size, then reloads a frame's file
 * whenever that frame is asked for. Frames past the list wrap around, and a file whose size has
 * changed since is refused.
 */
#include "tools/footage/StillSequence.h"

#include <glob.h>

#include <algorithm>
#include <filesystem>

#include "media/FileNames.h"
#include "media/StillImageReader.h"
#include "tools/common/ToolError.h"

namespace orin::footage {
namespace {

namespace fs = std::filesystem;
using media::readStillImage;
using tools::ToolError;

std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code error;
    // The error-code form of iteration stops at the first listing error instead of throwing, and
    // that error is reported after the loop; only regular files with a picture extension are kept.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string path = it->path().string();
        if (it->is_regular_file() && media::hasStillExtension(path)) paths.push_back(path);
    }
    if (error) throw ToolError("cannot list input folder '" + folder + "': " + error.message());
    if (paths.empty())
        throw ToolError("input folder '" + folder + "' has no pictures (PNG or JPEG files: .png, .jpg, .jpeg)");
    return paths;
}

std::vector<std::string> expandGlob(const std::string& pattern) {
    glob_t matches{};
    const int status = glob(pattern.c_str(), 0, nullptr, &matches);
    std::vector<std::string> paths;
    // Matches that are not regular files, such as folders, are dropped.
    if (status == 0)
        for (std::size_t i = 0; i < matches.gl_pathc; ++i)
            if (fs::is_regular_file(matches.gl_pathv[i])) paths.push_back(matches.gl_pathv[i]);
    globfree(&matches);
    // GLOB_ABORTED is a read error on a folder; no match and other failures leave paths empty and
    // reach the messages below.
    if (status == GLOB_ABORTED) throw ToolError("cannot read the folder of input pattern '" + pattern + "'");
    if (paths.empty()) {
        // A pattern without wildcard characters that matches nothing is a plain path that does not
        // exist, and gets that message.
        if (pattern.find_first_of("*?[") == std::string::npos)
            throw ToolError("input '" + pattern + "' does not exist");
        throw ToolError("no input files match '" + pattern + "'");
    }
    return paths;
}

}  // namespace

StillSequence StillSequence::resolve(const std::string& input, std::size_t framesWanted, std::uint64_t maxBytes) {
    StillSequence frames;
    frames.maxBytes_ = maxBytes;
    std::error_code error;
    // A path that is missing or cannot be examined has a status that neither is a file nor exists,
    // so it is tried as a glob pattern.
    const fs::file_status status = fs::status(input, error);
    if (fs::is_directory(status))
        frames.paths_ = listFolder(input);
    else if (fs::is_regular_file(status))
        frames.paths_ = {input};
    else if (fs::exists(status))
        throw ToolError("input '" + input +
                        "' is a device or special file, not a video, a picture or a folder of pictures");
    else
        frames.paths_ = expandGlob(input);
    std::sort(frames.paths_.begin(), frames.paths_.end());
    // Only as many files as frames are wanted are checked and kept, and at least one even when
    // zero frames are asked: with 120 files and 10 frames wanted, the first 10 after sorting stay;
    // kEndless keeps them all.
    const std::size_t used = std::min(frames.paths_.size(), std::max<std::size_t>(framesWanted, 1));
    for (std::size_t i = 0; i < used; ++i) {
        const std::string& path = frames.paths_[i];
        const media::Image picture = readStillImage(path, maxBytes);
        if (i == 0) {
            frames.width_ = picture.width;
            frames.height_ = picture.height;
        } else if (picture.width != frames.width_ || picture.height != frames.height_) {
            throw ToolError("input '" + path + "' is " + std::to_string(picture.width) + "x" +
                            std::to_string(picture.height) + " but '" + frames.paths_.front() + "' is " +
                            std::to_string(frames.width_) + "x" + std::to_string(frames.height_) +
                            ": all input frames must have one size");
        }
    }
    // Files past the frames wanted are never read.
    frames.paths_.resize(used);
    return frames;
}

media::Image StillSequence::load(std::size_t frame) const {
    // The frame number wraps over the list: with 3 files, frame 7 loads the second.
    const std::string& path = paths_.at(frame % paths_.size());
    media::Image image = readStillImage(path, maxBytes_);
    if (image.width != width_ || image.height != height_)
        throw ToolError("input '" + path + "' changed size while in use");
    return image;
}

}  // namespace orin::footage
