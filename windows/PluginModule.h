// The plugin DLL loaded the way a Windows host loads it: LoadLibrary, then
// GetProcAddress for its entry points by their undecorated names.
#pragma once

#include <string>

#include "ffgl/FFGLTypes.h"

namespace orin::winhost {

class PluginModule {
public:
    explicit PluginModule(const std::string& path);
    ~PluginModule();  // FreeLibrary, as a host does at unload
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    bool loaded() const { return module_ != nullptr; }
    // Why loading failed, with the Windows error code.
    const std::string& loadError() const { return loadError_; }

    ffgl::PlugMainFunc plugMain() const;
    ffgl::SetLogCallbackFunc setLogCallback() const;

private:
    void* find(const char* symbol) const;

    void* module_ = nullptr;
    std::string loadError_;
};

}  // namespace orin::winhost
