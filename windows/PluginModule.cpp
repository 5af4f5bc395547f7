/*
 * Loads the DLL in the constructor and frees it in the destructor; entry-point lookups go through
 * find, so every function pointer handed out is usable only while this object lives.
 */
#include "PluginModule.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace orin::winhost {

PluginModule::PluginModule(const std::string& path) {
    module_ = LoadLibraryA(path.c_str());
    if (!module_) loadError_ = "LoadLibrary(" + path + ") failed with error " + std::to_string(GetLastError());
}

PluginModule::~PluginModule() {
    if (module_) FreeLibrary(static_cast<HMODULE>(module_));
}

void* PluginModule::find(const char* symbol) const {
    // With nothing loaded, lookups answer null instead of reaching GetProcAddress.
    if (!module_) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), symbol));
}

ffgl::PlugMainFunc PluginModule::plugMain() const { return reinterpret_cast<ffgl::PlugMainFunc>(find("plugMain")); }

ffgl::SetLogCallbackFunc PluginModule::setLogCallback() const {
    return reinterpret_cast<ffgl::SetLogCallbackFunc>(find("SetLogCallback"));
}

}  // namespace orin::winhost
