// A fresh folder for one test's files, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace orin::testing {

// Owns one folder made by mkdtemp; copying is deleted so only one object removes it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orin-host-test-XXXXXX").string();
        // mkdtemp overwrites the X's in the buffer, so pattern then holds the created name; on
        // failure path_ is empty.
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        // Removes nothing when creation failed; the error code keeps the destructor from throwing.
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // With an empty path_ this gives name alone, a relative path.
    std::string operator/(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

private:
    std::string path_;
};

}  // namespace orin::testing
