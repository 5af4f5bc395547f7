// Checks the plugin's Windows platform layer (ffgl/PlatformWin32.cpp) where
// it meets Windows: UTF-8 text against the wide-character API, the shell's
// documents folder, the environment and the current WGL context. Runs under
// wine next to the host:
//
//   orin_win32_platform_test.exe <scratch folder>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "CheckLog.h"
#include "ffgl/Platform.h"
#include "host/GLContext.h"
#include "host/HostError.h"

namespace {

using orin::winhost::CheckLog;
namespace platform = ffgl::platform;

// A file written through openFile must be the file the wide API names.
bool sameFileThroughBothApis(const std::string& utf8Path, const std::wstring& widePath, const char* content) {
    // Writes through the platform's UTF-8 openFile, then reads through _wfopen with the wide name.
    // Getting the same content back proves both names reach one file.
    std::FILE* written = platform::openFile(utf8Path, "wb");
    if (!written) return false;
    std::fputs(content, written);
    std::fclose(written);
    std::FILE* read = _wfopen(widePath.c_str(), L"rb");
    if (!read) return false;
    char buffer[64] = {};
    // Reads at most 63 bytes, which is plenty for the short content; the buffer stays
    // zero-terminated.
    const size_t length = std::fread(buffer, 1, sizeof buffer - 1, read);
    std::fclose(read);
    // Removed so the next case, and a rerun, start without it.
    _wremove(widePath.c_str());
    return std::string(buffer, length) == content;
}

// Two calls: the first returns the wide length, the second converts into a string of that size.
std::wstring ansiToWide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

void checkPaths(const std::string& scratchUtf8, const std::wstring& scratchWide, CheckLog& log) {
    log.check(std::string(platform::pathSeparator()) == "\\", "path separator is a backslash");

    struct PathCase {
        const char* what;
        std::string utf8Name;
        std::wstring wideName;
    };
    // The UTF-8 and wide names in each case must name the same file.
    const PathCase cases[] = {
        {"ASCII file name", "petals.txt", L"petals.txt"},
        {"UTF-8 file name outside the ANSI code page", "Bl\xC3\xBCten \xE8\x8A\xB1.txt", L"Bl\u00FCten \u82B1.txt"},
        // Not valid UTF-8 (a lone 0xE9): read in the ANSI code page instead.
        {"non-UTF-8 file name read in the ANSI code page", "caf\xE9.txt", ansiToWide("caf\xE9.txt")},
    };
    for (const PathCase& entry : cases) {
        const std::string utf8Path = scratchUtf8 + "\\" + entry.utf8Name;
        const std::wstring widePath = scratchWide + L"\\" + entry.wideName;
        log.check(sameFileThroughBothApis(utf8Path, widePath, "petal"), std::string("openFile: ") + entry.what);
    }

    const std::string folderUtf8 = scratchUtf8 + "\\\xE8\x8A\xB1 folder";
    const std::wstring folderWide = scratchWide + L"\\\u82B1 folder";
    // pathExists must report false before the folder exists and true after it is made with the
    // wide API. It is removed again so a rerun starts from absent.
    const bool absentBefore = !platform::pathExists(folderUtf8);
    CreateDirectoryW(folderWide.c_str(), nullptr);
    const bool presentAfter = platform::pathExists(folderUtf8);
    RemoveDirectoryW(folderWide.c_str());
    log.check(absentBefore && presentAfter, "pathExists follows a UTF-8 folder name");
    // An empty path must not count as existing.
    log.check(!platform::pathExists(""), "pathExists is false for an empty path");
}

void checkDocumentsFolder(CheckLog& log) {
    const std::string documents = platform::documentsFolder();
    // Printed so the resolved folder appears in the output even when the check passes.
    std::printf("  documents folder: %s\n", documents.c_str());
    log.check(!documents.empty() && platform::pathExists(documents), "documents folder found and present",
              documents);
    // The empty case is skipped so back() is never called on an empty string; emptiness already
    // fails the check above.
    log.check(documents.empty() || (documents.back() != '\\' && documents.back() != '/'),
              "documents folder has no trailing separator", documents);
}

void checkEnvironment(CheckLog& log) {
    struct EnvironmentCase {
        const char* what;
        const wchar_t* wideName;
        bool set;
        std::wstring wideValue;
        const char* name;
        std::string value;
    };
    // Covers unset against set-but-empty, UTF-8 conversion of a non-ASCII value, and a
    // 300-character value.
    const EnvironmentCase cases[] = {
        {"unset variable", L"ORIN_TEST_UNSET", false, L"", "ORIN_TEST_UNSET", ""},
        {"variable set to the empty string", L"ORIN_TEST_EMPTY", true, L"", "ORIN_TEST_EMPTY", ""},
        {"non-ASCII value comes back in UTF-8", L"ORIN_TEST_TEXT", true, L"Bl\u00FCten \u82B1", "ORIN_TEST_TEXT",
         "Bl\xC3\xBCten \xE8\x8A\xB1"},
        {"value longer than the first buffer", L"ORIN_TEST_LONG", true, std::wstring(300, L'x'), "ORIN_TEST_LONG",
         std::string(300, 'x')},
    };
    for (const EnvironmentCase& entry : cases) {
        // A null value deletes the variable, which gives the unset case.
        SetEnvironmentVariableW(entry.wideName, entry.set ? entry.wideValue.c_str() : nullptr);
        // Starts as the opposite of the expected answer, so the check fails unless
        // environmentValue sets it.
        bool found = !entry.set;
        const std::string value = platform::environmentValue(entry.name, &found);
        log.check(found == entry.set && value == entry.value, std::string("environmentValue: ") + entry.what,
                  std::string(found ? "found" : "not found") + ", '" + value + "'");
        // Cleared after each case so no test variable stays in the process environment.
        SetEnvironmentVariableW(entry.wideName, nullptr);
    }
}

void checkCurrentContext(CheckLog& log) {
    // Must run before any context is created; once one is current, null could not be checked.
    log.check(platform::currentGLContext() == nullptr, "currentGLContext is null with no context current");
    try {
        const std::unique_ptr<orin::host::GLContext> context = orin::host::GLContext::create();
        const void* key = platform::currentGLContext();
        // The key must be the handle WGL reports as current, which means GLContext::create left
        // its context current. The context is destroyed at the end of the try block.
        log.check(key != nullptr && key == wglGetCurrentContext(), "currentGLContext is the current WGL context");
    } catch (const orin::host::HostError& error) {
        log.check(false, "currentGLContext is the current WGL context", error.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <scratch folder>\n", argv[0]);
        return 2;
    }
    // An ASCII folder, the same text in UTF-8 and the ANSI code page.
    const std::string scratchUtf8 = argv[1];
    // Command-line arguments arrive in the ANSI code page, so the wide form is converted from it.
    const std::wstring scratchWide = ansiToWide(argv[1]);
    // A failure here, such as when the folder already exists, is ignored.
    CreateDirectoryW(scratchWide.c_str(), nullptr);

    CheckLog log;
    std::printf("Windows platform layer\n");
    checkPaths(scratchUtf8, scratchWide, log);
    checkDocumentsFolder(log);
    checkEnvironment(log);
    checkCurrentContext(log);
    // Exit code 0 only when every check passed and at least one ran.
    return log.summarise();
}
