// What the module tells the host about itself, registered once at load by a
// static PluginInfo object in the plugin's own code, together with the
// factory that creates its instances.
#pragma once

#include <memory>
#include <string>

#include "ffgl/FFGLTypes.h"

namespace ffgl {

class CFFGLPlugin;
using PluginFactory = std::unique_ptr<CFFGLPlugin> (*)();

struct PluginRegistration {
    PluginFactory factory = nullptr;
    const char* uniqueId = "";  // 4 characters
    const char* name = "";      // at most 16 characters
    uint32 apiMajor = 2;
    uint32 apiMinor = 1;
    uint32 pluginMajor = 1;
    uint32 pluginMinor = 0;
    uint32 type = FF_EFFECT;
    const char* description = "";
    const char* about = "";
};

class PluginInfo {
public:
    explicit PluginInfo(const PluginRegistration& registration);
};

// The registration of this module, or nullptr when none was made.
const PluginRegistration* registeredPlugin();
const PluginInfoStruct* registeredInfoStruct();
const PluginExtendedInfoStruct* registeredExtendedInfoStruct();

}  // namespace ffgl
