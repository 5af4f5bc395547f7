/*
 * Keeps this module's one registration in a function-local static that a PluginInfo constructor
 * fills, copying its fields into the host's info and extended-info structs. The id and name are
 * copied into fixed fields. Description and About keep the registration's own pointers, so those
 * strings must outlive the module's use of them. Until a PluginInfo is built, all three accessors
 * return nullptr; a later PluginInfo overwrites the earlier one.
 */
#include "ffgl/PluginInfo.h"

#include <cstring>

namespace ffgl {
namespace {
struct Registered {
    bool present = false;
    PluginRegistration registration;
    PluginInfoStruct info{};
    PluginExtendedInfoStruct extendedInfo{};
};

// A local static is built on first call, so a PluginInfo constructed during another file's static
// initialisation still finds it ready.
Registered& registered() {
    static Registered instance;
    return instance;
}

// Copies at most `size` characters, padding with NULs; no terminator is
// added when the text fills the field, as the host's struct expects.
void copyFixed(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    std::strncpy(field, text ? text : "", size);
}
}  // namespace

PluginInfo::PluginInfo(const PluginRegistration& registration) {
    Registered& r = registered();
    r.present = true;
    r.registration = registration;
    r.info.APIMajorVersion = registration.apiMajor;
    r.info.APIMinorVersion = registration.apiMinor;
    // Text longer than the field is cut to the field's size.
    copyFixed(r.info.PluginUniqueID, sizeof r.info.PluginUniqueID, registration.uniqueId);
    copyFixed(r.info.PluginName, sizeof r.info.PluginName, registration.name);
    r.info.PluginType = registration.type;
    r.extendedInfo.PluginMajorVersion = registration.pluginMajor;
    r.extendedInfo.PluginMinorVersion = registration.pluginMinor;
    r.extendedInfo.Description = registration.description;
    r.extendedInfo.About = registration.about;
    r.extendedInfo.FreeFrameExtendedDataSize = 0;
    r.extendedInfo.FreeFrameExtendedDataBlock = nullptr;
}

const PluginRegistration* registeredPlugin() {
    return registered().present ? &registered().registration : nullptr;
}
const PluginInfoStruct* registeredInfoStruct() { return registered().present ? &registered().info : nullptr; }
const PluginExtendedInfoStruct* registeredExtendedInfoStruct() {
    return registered().present ? &registered().extendedInfo : nullptr;
}

}  // namespace ffgl
