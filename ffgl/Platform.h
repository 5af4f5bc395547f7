// What differs between the platforms the plugin is built for: how the two
// entry points are exported, which handle identifies the current GL context,
// where the user's documents folder is, how a UTF-8 path is opened, and where
// diagnostic text goes. Everything else in the plugin is platform-neutral.
// One implementation per platform: PlatformPosix.cpp or PlatformWin32.cpp.
#pragma once

#include <cstdio>
#include <string>

#if defined(_WIN32)
#define FFGL_EXPORT extern "C" __declspec(dllexport)
#else
#define FFGL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace ffgl::platform {

// Opaque handle of the GL context current on this thread, or nullptr when
// none is. Used only as the key of objects shared per context.
const void* currentGLContext();

// The value of an environment variable; `found` tells apart an unset variable
// from one set to the empty string.
std::string environmentValue(const char* name, bool* found);

// The user's documents folder in UTF-8, without a trailing separator, or an
// empty string when it cannot be had.
std::string documentsFolder();

// The platform's path separator as a string ("\\" or "/").
const char* pathSeparator();

// Opens a file named by a UTF-8 path, like fopen. On Windows the name goes
// through the wide-character file API so non-ASCII folders work.
std::FILE* openFile(const std::string& utf8Path, const char* mode);

// True when something (file or folder) exists at the UTF-8 path.
bool pathExists(const std::string& utf8Path);

// Sends one line of diagnostic text to the debugger output where the platform
// has one (nothing elsewhere). The caller also prints it to the console.
void debuggerOutput(const std::string& text);

}  // namespace ffgl::platform
