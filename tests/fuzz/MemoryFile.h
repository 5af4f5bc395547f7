// A file in memory (memfd) with a path, for fuzz targets whose readers take
// a path: libpng's and libjpeg's stdio readers and FFmpeg's file protocol
// read it through /proc/self/fd/N as they read any file, and no disk is
// written at tens of thousands of inputs a second.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace orin::fuzz {

class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("fuzz-input", 0)) {
        if (fd_ < 0) std::abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& path() const { return path_; }

    // The file's contents become `data`.
    void fill(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(fd_, 0) != 0) std::abort();
        for (std::size_t done = 0; done < size;) {
            const ssize_t wrote = ::pwrite(fd_, data + done, size - done, off_t(done));
            if (wrote <= 0) std::abort();
            done += std::size_t(wrote);
        }
    }

private:
    int fd_;
    std::string path_;
};

}  // namespace orin::fuzz
