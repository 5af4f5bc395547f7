/*
 * Checks the plugin's answers before any instance exists. checkRegistration reads the info
 * structure from GET_INFO, compares its fields with fixed values, then calls INITIALISE_V2;
 * checkParameterList compares the count and each name and type with the table below, index by
 * index. Every result goes to the shared CheckLog.
 */
#include "RegistrationChecks.h"

#include <cstring>
#include <string>

#include "PluginCalls.h"

namespace orin::winhost {
namespace {

using ffgl::uint32;

// One row of the expected list: what GET_PARAMETER_NAME and GET_PARAMETER_TYPE must answer for the
// same index.
struct ExpectedParameter {
    const char* name;
    uint32 type;
};

// The published parameter list, in index order: hosts save presets by index.
constexpr ExpectedParameter kExpectedParameters[] = {
    {"Palette", ffgl::FF_TYPE_OPTION},      {"Size", ffgl::FF_TYPE_STANDARD},
    {"Density", ffgl::FF_TYPE_STANDARD},    {"Drift", ffgl::FF_TYPE_STANDARD},
    {"Glow", ffgl::FF_TYPE_STANDARD},       {"Body_Tint", ffgl::FF_TYPE_STANDARD},
    {"Spin", ffgl::FF_TYPE_STANDARD},       {"Volume_3D", ffgl::FF_TYPE_STANDARD},
    {"Mix", ffgl::FF_TYPE_STANDARD},        {"Motion_Mode", ffgl::FF_TYPE_OPTION},
    {"Motion", ffgl::FF_TYPE_STANDARD},     {"Motion_Sens", ffgl::FF_TYPE_STANDARD},
    {"Motion_Decay", ffgl::FF_TYPE_STANDARD}, {"Debris", ffgl::FF_TYPE_STANDARD},
    {"Collide", ffgl::FF_TYPE_STANDARD},    {"Ground", ffgl::FF_TYPE_STANDARD},
    {"Material", ffgl::FF_TYPE_OPTION},     {"Edge_Smooth", ffgl::FF_TYPE_STANDARD},
    {"Inertia", ffgl::FF_TYPE_STANDARD},    {"Scope", ffgl::FF_TYPE_OPTION},
    {"Mask_Source", ffgl::FF_TYPE_OPTION},  {"Luma_Key", ffgl::FF_TYPE_STANDARD},
    {"Render_Scale", ffgl::FF_TYPE_OPTION},
};
// Derived from the table, so adding a row changes the expected count; it is 23 with the rows
// above.
constexpr uint32 kExpectedParameterCount = sizeof(kExpectedParameters) / sizeof(kExpectedParameters[0]);

std::string parameterName(ffgl::PlugMainFunc plugMain, uint32 index) {
    const ffgl::FFMixed answer = callPlugin(plugMain, ffgl::FF_GET_PARAMETER_NAME, index);
    // A failed answer becomes a marker so the mismatch report still names the index, instead of a
    // null pointer reaching std::string.
    if (isFailedPointer(answer)) return "<fail>";
    return static_cast<const char*>(answer.PointerValue);
}

}  // namespace

void checkRegistration(ffgl::PlugMainFunc plugMain, CheckLog& log) {
    const ffgl::FFMixed infoAnswer = callPlugin(plugMain, ffgl::FF_GET_INFO, 0u);
    // Without the structure there are no fields to read, so INITIALISE_V2 is skipped as well.
    if (!log.check(!isFailedPointer(infoAnswer), "GET_INFO answers a PluginInfoStruct")) return;
    const auto* info = static_cast<const ffgl::PluginInfoStruct*>(infoAnswer.PointerValue);

    log.check(info->APIMajorVersion == 2 && info->APIMinorVersion == 1, "API version 2.1",
              std::to_string(info->APIMajorVersion) + "." + std::to_string(info->APIMinorVersion));
    // Built from the field's full size, not up to a NUL, since the field need not be terminated.
    const std::string id(info->PluginUniqueID, sizeof info->PluginUniqueID);
    log.check(id == "K7W3", "unique id K7W3", id);
    // NUL-padded, so the comparison covers all 16 bytes, padding included.
    char expectedName[sizeof info->PluginName] = "Orin Petalfall";
    // strnlen stops at the field's end, so a name filling every byte still gives a bounded string
    // for the log.
    const std::string name(info->PluginName, strnlen(info->PluginName, sizeof info->PluginName));
    log.check(std::memcmp(info->PluginName, expectedName, sizeof expectedName) == 0, "name \"Orin Petalfall\"",
              name);
    log.check(info->PluginType == ffgl::FF_EFFECT, "type effect", std::to_string(info->PluginType));

    log.check(callPlugin(plugMain, ffgl::FF_INITIALISE_V2, 0u).UIntValue == ffgl::FF_SUCCESS,
              "INITIALISE_V2 succeeds");
}

void checkParameterList(ffgl::PlugMainFunc plugMain, CheckLog& log) {
    const uint32 count = callPlugin(plugMain, ffgl::FF_GET_NUM_PARAMETERS, 0u).UIntValue;
    log.check(count == kExpectedParameterCount, "parameter count " + std::to_string(kExpectedParameterCount),
              std::to_string(count));

    std::string mismatches;
    // Runs over the expected list, not the reported count, so missing parameters show up as failed
    // lookups.
    for (uint32 index = 0; index < kExpectedParameterCount; ++index) {
        const ExpectedParameter& expected = kExpectedParameters[index];
        const std::string name = parameterName(plugMain, index);
        const uint32 type = callPlugin(plugMain, ffgl::FF_GET_PARAMETER_TYPE, index).UIntValue;
        if (name != expected.name || type != expected.type) {
            mismatches += " [" + std::to_string(index) + "] " + name + " type " + std::to_string(type) +
                          " (expected " + expected.name + " type " + std::to_string(expected.type) + ")";
        }
    }
    log.check(mismatches.empty(), "parameter names and types in index order", mismatches);
    // Uses the reported count, so the plugin's own bound is checked even when the count check
    // failed.
    log.check(isFailedPointer(callPlugin(plugMain, ffgl::FF_GET_PARAMETER_NAME, count)),
              "GET_PARAMETER_NAME past the last parameter fails");
}

}  // namespace orin::winhost
