/*
 * Implements PendingFile: the constructor picks the hidden temporary name and registers it with
 * the stop-signal cleanup. commit renames the file into place, while discard or the destructor
 * removes it; both then unregister it through forget.
 */
#include "tools/footage/PendingFile.h"

#include <unistd.h>

#include <filesystem>

#include "tools/common/StopSignals.h"
#include "tools/common/ToolError.h"

namespace orin::footage {
namespace {

namespace fs = std::filesystem;
using tools::ToolError;

}  // namespace

PendingFile::PendingFile(const std::string& finalPath) : final_(finalPath) {
    const fs::path path(finalPath);
    std::error_code error;
    if (fs::is_directory(path, error)) throw ToolError("output '" + finalPath + "' is a folder");
    const fs::path folder = path.parent_path();
    if (!folder.empty()) {
        fs::create_directories(folder, error);
        if (error) throw ToolError("cannot create the folder of '" + finalPath + "': " + error.message());
    }
    // The pid in the name keeps two processes writing one output from sharing a temporary file:
    // out/a.mp4 in process 42 is written as out/.a.mp4.partial-42.
    temporary_ = (folder / ("." + path.filename().string() + ".partial-" + std::to_string(::getpid()))).string();
    leftover_ = tools::registerLeftover(temporary_);
}

PendingFile::~PendingFile() { discard(); }

PendingFile::PendingFile(PendingFile&& other) noexcept
    : final_(std::move(other.final_)), temporary_(std::move(other.temporary_)), pending_(other.pending_),
      leftover_(other.leftover_) {
    // The moved-from object is left neither pending nor registered, so its destructor removes and
    // forgets nothing.
    other.pending_ = false;
    other.leftover_ = 0;
}

void PendingFile::commit() {
    std::error_code error;
    fs::rename(temporary_, final_, error);
    if (error) {
        // A failed rename removes the temporary file before throwing, so no partial file outlives
        // the error.
        discard();
        throw ToolError("cannot rename the finished file to '" + final_ + "': " + error.message());
    }
    pending_ = false;
    forget();
}

void PendingFile::discard() noexcept {
    if (!pending_) return;
    pending_ = false;
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    forget();
}

void PendingFile::forget() noexcept {
    if (leftover_ == 0) return;
    tools::forgetLeftover(leftover_);
    leftover_ = 0;
}

}  // namespace orin::footage
