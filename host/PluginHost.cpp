/*
 * Loads an FFGL plugin module and talks to it through its one plugMain entry point. Every call
 * goes through call(), which can snapshot GL state before and after and appends the state changes
 * and new GL debug errors to issues_, each prefixed by the function name. The constructor reads
 * metadata in a fixed order: GET_INFO, the version and type checks, INITIALISE_V2, then extended
 * info, capabilities and every parameter. Once initialised_ is set, DEINITIALISE runs on
 * destruction or when the constructor fails later on. instantiate() creates a GL instance and
 * fills in the display names, which only an instance can answer.
 */
#include "host/PluginHost.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "host/GLContext.h"
#include "host/GLStateSnapshot.h"
#include "host/HostError.h"
#include "host/PluginInstance.h"

namespace orin::host {
namespace {

using namespace ffgl;

// Plugins with more are surely answering garbage.
constexpr std::uint32_t kMaxParameters = 1024;
// readElementLabels rejects larger element counts with HostError instead of looping over them.
constexpr std::uint32_t kMaxElements = 1024;

// The text before the first ':'; a line without a colon is kept whole because find gives npos.
// Used to match a resting-state line with a change already reported for the same field.
std::string fieldOf(const std::string& line) { return line.substr(0, line.find(':')); }

// Copies a char* answer; empty for failures.
std::string stringFrom(FFMixed result) {
    // FFGL signals failure with a null pointer or with FF_FAIL cast to a pointer; both give an
    // empty string.
    if (PluginHost::isFailPointer(result)) return {};
    return static_cast<const char*>(result.PointerValue);
}

}  // namespace

// Errors from loading the module or reading metadata propagate as thrown, and no host is returned.
std::unique_ptr<PluginHost> PluginHost::open(const std::string& path, GLContext* context, StateCheck stateCheck) {
    return std::make_unique<PluginHost>(PluginModule::load(path), context, stateCheck);
}

PluginHost::PluginHost(std::unique_ptr<PluginModule> module, GLContext* context, StateCheck stateCheck)
    : module_(std::move(module)), context_(context), stateCheck_(stateCheck) {
    // initialised_ is set only after INITIALISE_V2 succeeds, so the catch deinitialises only a
    // plugin that was initialised; the destructor does not run for a throwing constructor.
    try {
        readMetadata();
    } catch (...) {
        if (initialised_) callValue(FF_DEINITIALISE, 0);
        throw;
    }
}

PluginHost::~PluginHost() {
    if (initialised_) callValue(FF_DEINITIALISE, 0);
}

bool PluginHost::isFailPointer(FFMixed result) {
    // Either form means failure, so every pointer answer must pass this test before it is read.
    return result.PointerValue == nullptr ||
           reinterpret_cast<std::uintptr_t>(result.PointerValue) == std::uintptr_t(FF_FAIL);
}

std::string PluginHost::functionName(std::uint32_t code) {
    switch (code) {
        case FF_GET_INFO: return "GET_INFO";
        case FF_INITIALISE_V1: return "INITIALISE";
        case FF_DEINITIALISE: return "DEINITIALISE";
        case FF_GET_NUM_PARAMETERS: return "GET_NUM_PARAMETERS";
        case FF_GET_PARAMETER_NAME: return "GET_PARAMETER_NAME";
        case FF_GET_PARAMETER_DEFAULT: return "GET_PARAMETER_DEFAULT";
        case FF_GET_PARAMETER_DISPLAY: return "GET_PARAMETER_DISPLAY";
        case FF_SET_PARAMETER: return "SET_PARAMETER";
        case FF_GET_PARAMETER: return "GET_PARAMETER";
        case FF_GET_PLUGIN_CAPS: return "GET_PLUGIN_CAPS";
        case FF_GET_EXTENDED_INFO: return "GET_EXTENDED_INFO";
        case FF_GET_PARAMETER_TYPE: return "GET_PARAMETER_TYPE";
        case FF_GET_INPUT_STATUS: return "GET_INPUT_STATUS";
        case FF_PROCESS_OPENGL: return "PROCESS_OPENGL";
        case FF_INSTANTIATE_GL: return "INSTANTIATE_GL";
        case FF_DEINSTANTIATE_GL: return "DEINSTANTIATE_GL";
        case FF_SET_TIME: return "SET_TIME";
        case FF_CONNECT: return "CONNECT";
        case FF_DISCONNECT: return "DISCONNECT";
        case FF_RESIZE: return "RESIZE";
        case FF_GET_NUM_PARAMETER_ELEMENTS: return "GET_NUM_PARAMETER_ELEMENTS";
        case FF_GET_PARAMETER_USAGE: return "GET_PARAMETER_USAGE";
        case FF_GET_PLUGIN_SHORT_NAME: return "GET_PLUGIN_SHORT_NAME";
        case FF_INITIALISE_V2: return "INITIALISE_V2";
        case FF_GET_PARAMETER_ELEMENT_NAME: return "GET_PARAMETER_ELEMENT_NAME";
        case FF_GET_PARAMETER_ELEMENT_VALUE: return "GET_PARAMETER_ELEMENT_VALUE";
        case FF_SET_PARAMETER_ELEMENT_VALUE: return "SET_PARAMETER_ELEMENT_VALUE";
        case FF_SET_BEATINFO: return "SET_BEATINFO";
        case FF_SET_HOSTINFO: return "SET_HOSTINFO";
        case FF_SET_SAMPLERATE: return "SET_SAMPLERATE";
        case FF_GET_RANGE: return "GET_RANGE";
        case FF_GET_THUMBNAIL: return "GET_THUMBNAIL";
        case FF_GET_PARAMETER_VISIBILITY: return "GET_PARAMETER_VISIBILITY";
        case FF_GET_PARAMETER_EVENTS: return "GET_PARAMETER_EVENTS";
        case FF_GET_NUM_ELEMENT_SEPARATORS: return "GET_NUM_ELEMENT_SEPARATORS";
        case FF_GET_SEPARATOR_ELEMENT_INDEX: return "GET_SEPARATOR_ELEMENT_INDEX";
        case FF_ENABLE_PLUGIN_CAP: return "ENABLE_PLUGIN_CAP";
        case FF_GET_PARAM_GROUP: return "GET_PARAM_GROUP";
        case FF_GET_PARAM_DISPLAY_NAME: return "GET_PARAM_DISPLAY_NAME";
        // Codes without a name still appear in issue prefixes as their number.
        default: return "code " + std::to_string(code);
    }
}

FFMixed PluginHost::call(std::uint32_t code, FFMixed input, void* instance) {
    // State is compared only when there is a context, and then on every call or only on
    // PROCESS_OPENGL, as stateCheck_ says.
    const bool checkState = context_ && (stateCheck_ == StateCheck::EveryCall ||
                                         (stateCheck_ == StateCheck::ProcessOnly && code == FF_PROCESS_OPENGL));
    // Counted before the call, so errorTexts(errorsBefore) afterwards gives only the errors this
    // call logged.
    const std::size_t errorsBefore = context_ ? context_->debugLog().count() : 0;
    std::optional<GLStateSnapshot> before;
    if (checkState) before = GLStateSnapshot::capture();

    const FFMixed result = module_->plugMain()(code, input, instance);

    const std::string prefix = functionName(code) + ": ";
    if (checkState) {
        const GLStateSnapshot after = GLStateSnapshot::capture();
        std::vector<std::string> lines = describeChanges(*before, after);
        // After drawing, the resting state must hold even for state the
        // plugin found already wrong (left by an earlier, unchecked call).
        if (code == FF_PROCESS_OPENGL) {
            for (const std::string& line : describeRestingStateViolations(after)) {
                // A violation whose field already appears among the changes is not reported twice.
                const bool known = std::any_of(lines.begin(), lines.end(),
                                               [&](const std::string& l) { return fieldOf(l) == fieldOf(line); });
                if (!known) lines.push_back(line);
            }
        }
        for (const std::string& line : lines) issues_.push_back(prefix + line);
    }
    // Debug errors are collected even when the state is not compared.
    if (context_)
        for (const std::string& text : context_->debugLog().errorTexts(errorsBefore)) issues_.push_back(prefix + text);
    return result;
}

FFMixed PluginHost::callValue(std::uint32_t code, std::uint32_t value, void* instance) {
    return call(code, ffgl::mixedFromUInt(value), instance);
}

FFMixed PluginHost::callPointer(std::uint32_t code, const void* pointer, void* instance) {
    return call(code, ffgl::mixedFromPointer(pointer), instance);
}

void PluginHost::readMetadata() {
    const FFMixed infoResult = callValue(FF_GET_INFO, 0);
    if (isFailPointer(infoResult)) throw HostError("'" + module_->path() + "': GET_INFO failed");
    PluginInfoStruct raw;
    // Copied out of the plugin's memory at once, before any further call.
    std::memcpy(&raw, infoResult.PointerValue, sizeof raw);
    info_.apiMajor = raw.APIMajorVersion;
    info_.apiMinor = raw.APIMinorVersion;
    // The unique ID takes every byte of its fixed field, while the name stops at its first zero
    // byte or at the field's end.
    info_.uniqueId.assign(raw.PluginUniqueID, sizeof raw.PluginUniqueID);
    info_.name.assign(raw.PluginName, strnlen(raw.PluginName, sizeof raw.PluginName));
    info_.type = raw.PluginType;
    // Checked before INITIALISE_V2, so a rejected plugin is never initialised and the
    // constructor's catch does not deinitialise it.
    if (info_.apiMajor != 2)
        throw HostError("'" + module_->path() + "': plugin API version " + std::to_string(info_.apiMajor) + "." +
                        std::to_string(info_.apiMinor) + ", this host needs 2.x");
    if (info_.type != FF_EFFECT && info_.type != FF_SOURCE)
        throw HostError("'" + module_->path() + "': plugin type " + std::to_string(info_.type) +
                        " is not supported (effects and sources only)");

    if (callValue(FF_INITIALISE_V2, 0).UIntValue != FF_SUCCESS)
        throw HostError("'" + module_->path() + "': INITIALISE_V2 failed");
    // From here on, any throw in readMetadata leads to DEINITIALISE in the constructor's catch.
    initialised_ = true;

    const FFMixed extended = callValue(FF_GET_EXTENDED_INFO, 0);
    // Extended info is optional; on failure the version, description and about fields keep their
    // defaults.
    if (!isFailPointer(extended)) {
        PluginExtendedInfoStruct ext;
        std::memcpy(&ext, extended.PointerValue, sizeof ext);
        info_.pluginMajor = ext.PluginMajorVersion;
        info_.pluginMinor = ext.PluginMinorVersion;
        info_.description = ext.Description ? ext.Description : "";
        info_.about = ext.About ? ext.About : "";
    }
    // Each capability is a separate query: booleans compare with FF_TRUE, and the input counts are
    // taken as answered.
    info_.usesHostTime = callValue(FF_GET_PLUGIN_CAPS, FF_CAP_SET_TIME).UIntValue == FF_TRUE;
    info_.minInputs = callValue(FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES).UIntValue;
    info_.maxInputs = callValue(FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES).UIntValue;
    info_.topLeftTextureOrientation =
        callValue(FF_GET_PLUGIN_CAPS, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION).UIntValue == FF_TRUE;

    const std::uint32_t count = callValue(FF_GET_NUM_PARAMETERS, 0).UIntValue;
    // Checked before any parameter is read, so a garbage count allocates nothing.
    if (count > kMaxParameters)
        throw HostError("'" + module_->path() + "': GET_NUM_PARAMETERS answered " + std::to_string(count));
    std::vector<ParameterInfo> parameters;
    for (std::uint32_t i = 0; i < count; ++i) parameters.push_back(readParameter(i));
    // The table is replaced in one step only after every parameter has been read; a throw above
    // leaves the old table.
    parameters_ = ParameterTable(std::move(parameters));
}

ParameterInfo PluginHost::readParameter(std::uint32_t index) {
    ParameterInfo p;
    p.index = index;
    const FFMixed name = callValue(FF_GET_PARAMETER_NAME, index);
    if (isFailPointer(name))
        throw HostError("'" + module_->path() + "': GET_PARAMETER_NAME failed for parameter " + std::to_string(index));
    p.name = static_cast<const char*>(name.PointerValue);
    p.type = callValue(FF_GET_PARAMETER_TYPE, index).UIntValue;
    // A failed type query aborts loading, because parsing and formatting depend on the type.
    if (p.type == FF_FAIL) throw HostError("'" + module_->path() + "': GET_PARAMETER_TYPE failed for " + p.name);
    // Text parameters have no numeric default; for the others, the answer's bits are taken as a
    // float.
    if (p.type != FF_TYPE_TEXT) p.defaultValue = floatFromBits(callValue(FF_GET_PARAMETER_DEFAULT, index).UIntValue);

    // Preset to 0..1; the answer is used only when the call reports success, otherwise the
    // ParameterInfo defaults stay.
    GetRangeStruct range{index, 0.0f, 1.0f};
    if (callPointer(FF_GET_RANGE, &range).UIntValue == FF_SUCCESS) {
        p.minValue = range.min;
        p.maxValue = range.max;
    }
    p.group = readString(FF_GET_PARAM_GROUP, index, nullptr);
    // Any answer other than FF_FALSE, FF_FAIL included, counts as visible.
    p.visible = callValue(FF_GET_PARAMETER_VISIBILITY, index).UIntValue != FF_FALSE;
    if (p.isOption()) {
        p.elementLabels = readElementLabels(index, nullptr);
        // Values are read for as many elements as there are labels, so the two lists line up by
        // index.
        p.elementValues = readElementValues(index, p.elementLabels.size(), nullptr);
    }
    return p;
}

std::string PluginHost::readString(std::uint32_t code, std::uint32_t index, void* instance) {
    // The plugin copies at most maxToWrite bytes and adds no terminator; the
    // last byte stays zero.
    char buffer[256];
    std::memset(buffer, 0, sizeof buffer);
    // maxToWrite is 255 of the 256 bytes, so the zeroed last byte ends the string even when the
    // plugin fills the rest.
    GetStringStruct request{index, buffer, sizeof buffer - 1};
    if (callPointer(code, &request, instance).UIntValue != FF_SUCCESS) return {};
    // Reads up to the first zero byte; a failed call gives an empty string instead.
    return buffer;
}

std::string PluginHost::readCString(std::uint32_t code, std::uint32_t index, void* instance) {
    return stringFrom(callValue(code, index, instance));
}

std::vector<std::string> PluginHost::readElementLabels(std::uint32_t index, void* instance) {
    const std::uint32_t count = callValue(FF_GET_NUM_PARAMETER_ELEMENTS, index, instance).UIntValue;
    // FF_FAIL is rejected in its own test as well as through the limit.
    if (count == FF_FAIL || count > kMaxElements)
        throw HostError("'" + module_->path() + "': GET_NUM_PARAMETER_ELEMENTS answered " + std::to_string(count) +
                        " for parameter " + std::to_string(index));
    std::vector<std::string> labels;
    for (std::uint32_t e = 0; e < count; ++e) {
        GetParameterElementNameStruct request{index, e};
        // A failed label becomes an empty string, which keeps each label at its element's index.
        labels.push_back(stringFrom(callPointer(FF_GET_PARAMETER_ELEMENT_NAME, &request, instance)));
    }
    return labels;
}

std::vector<float> PluginHost::readElementValues(std::uint32_t index, std::size_t count, void* instance) {
    std::vector<float> values;
    for (std::uint32_t e = 0; e < count; ++e) {
        GetParameterElementValueStruct request{index, e};
        // The answer's bits are taken as a float, as with the parameter default.
        values.push_back(floatFromBits(callPointer(FF_GET_PARAMETER_ELEMENT_VALUE, &request, instance).UIntValue));
    }
    return values;
}

std::unique_ptr<PluginInstance> PluginHost::instantiate(std::uint32_t width, std::uint32_t height) {
    // The viewport starts at the origin and has the requested size.
    FFGLViewportStruct viewport{0, 0, width, height};
    const FFMixed result = callPointer(FF_INSTANTIATE_GL, &viewport);
    if (isFailPointer(result))
        throw HostError("'" + module_->path() + "': INSTANTIATE_GL(" + std::to_string(width) + "x" +
                        std::to_string(height) + ") failed");
    std::unique_ptr<PluginInstance> instance(new PluginInstance(*this, result.PointerValue, width, height));
    // GET_PARAM_DISPLAY_NAME needs an instance, so the names are asked here. They are written into
    // the shared table, so the latest instance's names replace earlier ones; a failed read leaves
    // an empty name.
    for (std::uint32_t i = 0; i < parameters_.size(); ++i)
        mutableParameter(i).displayName = readString(FF_GET_PARAM_DISPLAY_NAME, i, instance->id());
    return instance;
}

}  // namespace orin::host
