// The Windows half of the host's DynamicLibrary: LoadLibraryW and
// GetProcAddress, as Windows VJ hosts load plugins.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "host/DynamicLibrary.h"
#include "host/HostError.h"

namespace orin::host {
namespace {

// Paths arrive in UTF-8; the wide API keeps non-ASCII folders working.
std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wideLength <= 0) return {};
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), wideLength);
    return wide;
}

}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string& path) {
    const std::wstring widePath = widen(path);
    if (widePath.empty()) throw HostError("cannot load plugin module '" + path + "': not a UTF-8 path");
    HMODULE module = LoadLibraryW(widePath.c_str());
    if (!module) {
        throw HostError("cannot load plugin module '" + path + "': LoadLibraryW failed (Windows error " +
                        std::to_string(GetLastError()) + ")");
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(module, path));
}

DynamicLibrary::~DynamicLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* DynamicLibrary::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace orin::host
