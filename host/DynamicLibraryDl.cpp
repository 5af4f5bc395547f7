#include <dlfcn.h>

#include "host/DynamicLibrary.h"
#include "host/HostError.h"

namespace orin::host {

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string& path) {
    // Without a slash dlopen would search the library path instead of
    // loading the named file.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();
    void* handle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        throw HostError("cannot load plugin module '" + path + "': " + (reason ? reason : "unknown reason"));
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle, path));
}

DynamicLibrary::~DynamicLibrary() { dlclose(handle_); }

void* DynamicLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace orin::host
