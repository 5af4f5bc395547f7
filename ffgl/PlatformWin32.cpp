// Windows side of the platform layer. Text crosses the Win32 API as UTF-16
// and the rest of the plugin as UTF-8, so every call here converts at the
// boundary.
#include "ffgl/Platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>
#include <string>

namespace ffgl::platform {
namespace {

// UTF-8 to UTF-16. Text that is not valid UTF-8 (a path typed in the ANSI
// code page by an older host, say) is read in the ANSI code page instead of
// being dropped.
std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    struct Decoding {
        UINT codePage;
        DWORD flags;
    };
    static constexpr Decoding kDecodings[] = {{CP_UTF8, MB_ERR_INVALID_CHARS}, {CP_ACP, 0}};
    const int length = static_cast<int>(text.size());
    for (const auto& [codePage, flags] : kDecodings) {
        const int wideLength = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
        if (wideLength <= 0) continue;
        std::wstring wide(static_cast<size_t>(wideLength), L'\0');
        if (MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), wideLength) == wideLength)
            return wide;
    }
    return {};
}

std::string narrow(const wchar_t* wide, size_t wideLength) {
    if (wideLength == 0) return {};
    const int length = static_cast<int>(wideLength);
    const int utf8Length = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (utf8Length <= 0) return {};
    std::string utf8(static_cast<size_t>(utf8Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), utf8Length, nullptr, nullptr);
    return utf8;
}

// Owns a library loaded for one look-up.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const wchar_t* name) : module_(LoadLibraryW(name)) {}
    ~LoadedLibrary() {
        if (module_) FreeLibrary(module_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    FARPROC find(const char* symbol) const { return module_ ? GetProcAddress(module_, symbol) : nullptr; }

private:
    HMODULE module_;
};

// Values of <shlobj.h>, which is not included to keep shell32 out of the
// import table: it is loaded only when the documents folder is asked for.
constexpr int kCsidlPersonal = 0x0005;
constexpr DWORD kShgfpTypeCurrent = 0;
constexpr size_t kShellPathCapacity = 260;  // MAX_PATH, the size SHGetFolderPathW writes into
using SHGetFolderPathWFunc = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);

}  // namespace

const void* currentGLContext() { return wglGetCurrentContext(); }

std::string environmentValue(const char* name, bool* found) {
    if (found) *found = false;
    if (name == nullptr || *name == '\0') return {};
    const std::wstring wideName = widen(name);
    std::wstring value(64, L'\0');
    for (;;) {
        // A variable set to "" also answers 0; only the error code tells it
        // apart from an unset one.
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return {};
            if (found) *found = true;
            return {};
        }
        if (length < value.size()) {
            if (found) *found = true;
            return narrow(value.data(), length);
        }
        value.resize(length);  // too small: `length` counts the terminator
    }
}

std::string documentsFolder() {
    const LoadedLibrary shell32(L"shell32.dll");
    const auto getFolderPath = reinterpret_cast<SHGetFolderPathWFunc>(
        reinterpret_cast<void*>(shell32.find("SHGetFolderPathW")));
    if (getFolderPath == nullptr) return {};
    wchar_t path[kShellPathCapacity] = {};
    if (FAILED(getFolderPath(nullptr, kCsidlPersonal, nullptr, kShgfpTypeCurrent, path))) return {};
    size_t length = wcsnlen(path, kShellPathCapacity);
    while (length > 0 && (path[length - 1] == L'\\' || path[length - 1] == L'/')) --length;
    return narrow(path, length);
}

const char* pathSeparator() { return "\\"; }

std::FILE* openFile(const std::string& utf8Path, const char* mode) {
    const std::wstring widePath = widen(utf8Path);
    const std::wstring wideMode = widen(mode ? mode : "");
    if (widePath.empty() || wideMode.empty()) return nullptr;
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

bool pathExists(const std::string& utf8Path) {
    const std::wstring widePath = widen(utf8Path);
    return !widePath.empty() && GetFileAttributesW(widePath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void debuggerOutput(const std::string& text) {
    std::wstring line = widen(text);
    if (line.empty() || line.back() != L'\n') line += L'\n';
    OutputDebugStringW(line.c_str());
}

}  // namespace ffgl::platform
