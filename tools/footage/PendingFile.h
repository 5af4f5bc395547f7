// A file written under a temporary name beside its final one and renamed
// when complete, so the final name only ever holds a finished file. The
// temporary name is hidden and says what it is (".NAME.partial-PID"); if
// the owner goes away without commit(), the temporary file is removed; a
// process ended at once by a stop signal removes it too (StopSignals.h).
#pragma once

#include <cstdint>
#include <string>

namespace orin::footage {

class PendingFile {
public:
    // Creates the final name's folder (and parents) if missing; creates no
    // file. Throws tools::ToolError when the folder cannot be made or the
    // final name is a folder.
    explicit PendingFile(const std::string& finalPath);
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where to write.
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& finalPath() const { return final_; }
    // Renames the temporary file to the final name (replacing a file there).
    // Throws tools::ToolError; the temporary file is removed on failure.
    void commit();
    // Removes the temporary file now.
    void discard() noexcept;

private:
    void forget() noexcept;

    std::string final_;
    std::string temporary_;
    bool pending_ = true;
    std::uint64_t leftover_ = 0;  // registration with the stop signals' cleanup
};

}  // namespace orin::footage
