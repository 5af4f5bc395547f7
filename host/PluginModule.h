// A plugin module (Orin_Petalfall.so / .dll) loaded by path, with its
// entry points: plugMain (required) and SetLogCallback (optional, called
// once on load with a callback that keeps the lines in PluginLog).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "host/DynamicLibrary.h"

namespace orin::host {

class PluginModule {
public:
    // Throws HostError when the file is missing, cannot be loaded, or does
    // not export plugMain.
    static std::unique_ptr<PluginModule> load(const std::string& path);

    ffgl::PlugMainFunc plugMain() const { return plugMain_; }
    bool hasSetLogCallback() const { return hasSetLogCallback_; }
    const std::string& path() const { return library_->path(); }

    // Any other exported symbol (test modules export probes), or nullptr.
    void* symbol(const char* name) const { return library_->symbol(name); }

private:
    PluginModule() = default;

    std::unique_ptr<DynamicLibrary> library_;
    ffgl::PlugMainFunc plugMain_ = nullptr;
    bool hasSetLogCallback_ = false;
};

// Lines that plugins sent through SetLogCallback. One log for the process:
// the callback carries no hint of which module called it.
class PluginLog {
public:
    static std::vector<std::string> lines();
    static void clear();
    // Also print each line to stderr as "[plugin] <line>" (default on).
    static void setEcho(bool echo);
    // A function that sees each line as it arrives (tests fail on some);
    // nullptr for none. Returns the one it replaces.
    using Watch = void (*)(const char* line);
    static Watch setWatch(Watch watch);
    // The function handed to SetLogCallback.
    static void receive(const char* line);
};

}  // namespace orin::host
