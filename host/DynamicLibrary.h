// A loaded shared library (dlopen on Linux, DynamicLibraryDl.cpp; LoadLibrary
// on Windows, DynamicLibraryWin32.cpp). Closed when destroyed.
#pragma once

#include <memory>
#include <string>

namespace orin::host {

class DynamicLibrary {
public:
    // Loads with all symbols resolved now and kept local to the library.
    // Throws HostError with the loader's reason.
    static std::unique_ptr<DynamicLibrary> open(const std::string& path);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Address of an exported symbol, or nullptr when it is not exported.
    void* symbol(const char* name) const;
    const std::string& path() const { return path_; }

private:
    DynamicLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

    void* handle_;
    std::string path_;
};

}  // namespace orin::host
