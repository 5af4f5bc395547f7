// Linux (and other POSIX) side of the platform layer. The current context is
// whichever of EGL or GLX made it current: our test host uses EGL, desktop
// hosts on Linux use GLX.
#include "ffgl/Platform.h"

#include <EGL/egl.h>
#include <GL/glx.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ffgl/XdgUserDirs.h"

namespace ffgl::platform {

const void* currentGLContext() {
    if (EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT) return egl;
    return glXGetCurrentContext();
}

std::string environmentValue(const char* name, bool* found) {
    const char* value = std::getenv(name);
    if (found) *found = value != nullptr;
    return value ? std::string(value) : std::string();
}

// The desktop's documents folder (xdg-user-dirs), else ~/Documents. An
// unset, empty or relative XDG_CONFIG_HOME means ~/.config, as the XDG
// base-directory rules have it.
std::string documentsFolder() {
    bool found = false;
    const std::string home = environmentValue("HOME", &found);
    std::string configHome = environmentValue("XDG_CONFIG_HOME", &found);
    if (configHome.empty() || configHome.front() != '/')
        configHome = home.empty() ? std::string() : home + "/.config";
    if (!configHome.empty()) {
        std::ifstream file(configHome + "/user-dirs.dirs");
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            const std::string documents = xdgDocumentsFolder(text.str(), home);
            if (!documents.empty()) return documents;
        }
    }
    if (home.empty()) return {};
    return home + "/Documents";
}

const char* pathSeparator() { return "/"; }

std::FILE* openFile(const std::string& utf8Path, const char* mode) {
    return std::fopen(utf8Path.c_str(), mode);
}

bool pathExists(const std::string& utf8Path) {
    struct stat info;
    return !utf8Path.empty() && ::stat(utf8Path.c_str(), &info) == 0;
}

void debuggerOutput(const std::string&) {}

}  // namespace ffgl::platform
