// The module's entry point: decodes each host call, checks everything the host
// passes (instance ids, struct pointers, indices) and forwards it to the
// instance or answers it from the registration. Nothing a host sends may
// crash the plugin: bad input answers FF_FAIL (or NULL for string calls) and
// changes nothing.
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "ffgl/CFFGLPlugin.h"
#include "ffgl/Log.h"
#include "ffgl/Platform.h"
#include "ffgl/PluginInfo.h"

namespace ffgl {
namespace {

// Every integer result goes through mixedFromUInt, so the upper half of the word is zero on
// 64-bit.
FFMixed uintResult(uint32 value) { return mixedFromUInt(value); }
FFMixed pointerResult(const void* pointer) { return mixedFromPointer(pointer); }
FFMixed failResult() { return uintResult(FF_FAIL); }

// Live instances, so that a stale or foreign id is refused instead of used.
std::mutex gInstancesMutex;
// A function-local static, so the set exists at its first use whatever order static initialisation
// runs in.
std::unordered_set<const void*>& liveInstances() {
    static std::unordered_set<const void*> instances;
    return instances;
}

// Accepts only pointers that instantiate() registered and deinstantiate() has not yet removed; the
// look-up runs under the lock.
CFFGLPlugin* liveInstance(void* id) {
    if (!id) return nullptr;
    std::lock_guard<std::mutex> lock(gInstancesMutex);
    return liveInstances().count(id) ? static_cast<CFFGLPlugin*>(id) : nullptr;
}

// Parameter facts are asked before any instance exists; a prototype made by
// the factory answers them. Constructing an instance touches no GL.
std::mutex gPrototypeMutex;
// Holds the prototype from the first metadata query until FF_DEINITIALISE resets it.
std::unique_ptr<CFFGLPlugin>& prototypeSlot() {
    static std::unique_ptr<CFFGLPlugin> prototype;
    return prototype;
}

// Null when nothing is registered or the registration has no factory.
const CFFGLPlugin* prototype() {
    std::lock_guard<std::mutex> lock(gPrototypeMutex);
    auto& slot = prototypeSlot();
    if (!slot) {
        const PluginRegistration* registration = registeredPlugin();
        if (!registration || !registration->factory) return nullptr;
        // If the factory returns null the slot stays empty, and the next call tries again.
        slot = registration->factory();
    }
    return slot.get();
}

// Metadata source for calls that may come with or without an instance.
const CFFGLPluginManager* metadataSource(void* instanceId) {
    // A non-null id must be a live instance; a stale or foreign one yields null, so the caller
    // fails instead of falling back to the prototype.
    if (instanceId) return liveInstance(instanceId);
    return prototype();
}

const ParameterDefinition* parameterOf(const CFFGLPluginManager* source, uint32 index) {
    return source ? source->parameter(index) : nullptr;
}

uint32 pluginCapability(uint32 capability) {
    switch (capability) {
        case FF_CAP_SET_TIME: return FF_TRUE;
        case FF_CAP_MINIMUM_INPUT_FRAMES:
        case FF_CAP_MAXIMUM_INPUT_FRAMES: {
            const CFFGLPlugin* plugin = prototype();
            if (!plugin) return FF_FALSE;
            // The prototype answers because the counts belong to the effect, not to an instance.
            return capability == FF_CAP_MINIMUM_INPUT_FRAMES ? plugin->minInputs() : plugin->maxInputs();
        }
        default: return FF_FALSE;
    }
}

// Copies a string into a host buffer: at most maxToWrite bytes and no
// terminator of our own (the host zeroes its buffer first).
FFMixed copyStringForHost(const GetStringStruct* request, const std::string& text) {
    // Fails for a null request, a null buffer or a capacity of 0; longer text is cut, e.g.
    // "Brightness" with maxToWrite 4 copies "Brig".
    if (!request || !request->stringAddress || request->maxToWrite == 0) return failResult();
    const size_t count = std::min<size_t>(text.size(), request->maxToWrite);
    std::memcpy(request->stringAddress, text.data(), count);
    return uintResult(FF_SUCCESS);
}

// The order is factory, then InitGL with the host's viewport, then registration; if InitGL fails,
// the unique_ptr deletes the instance without DeInitGL and no id reaches the host.
FFMixed instantiate(const FFGLViewportStruct* viewport) {
    const PluginRegistration* registration = registeredPlugin();
    if (!viewport || !registration || !registration->factory) return failResult();
    std::unique_ptr<CFFGLPlugin> plugin = registration->factory();
    if (!plugin) return failResult();
    if (plugin->InitGL(*viewport) != FF_SUCCESS) return failResult();
    std::lock_guard<std::mutex> lock(gInstancesMutex);
    // Inserting before release() means that if the insert throws, the unique_ptr still owns the
    // instance and frees it.
    liveInstances().insert(plugin.get());
    return pointerResult(plugin.release());
}

// Removal under the lock happens first, so two calls with the same id cannot both go on to delete
// it; DeInitGL and delete run outside the lock.
FFMixed deinstantiate(void* id) {
    CFFGLPlugin* plugin = nullptr;
    {
        std::lock_guard<std::mutex> lock(gInstancesMutex);
        if (!id || !liveInstances().erase(id)) return failResult();
        plugin = static_cast<CFFGLPlugin*>(id);
    }
    plugin->DeInitGL();
    delete plugin;
    return uintResult(FF_SUCCESS);
}

FFMixed getParameterEvents(GetParamEventsStruct* request) {
    if (!request) return failResult();
    // Parameters never change their visibility, names or elements at run
    // time, so no event is ever pending.
    request->numEvents = 0;
    return uintResult(FF_SUCCESS);
}

// The caller has already checked that plugin is a live instance.
FFMixed dispatchInstanceCall(uint32 code, FFMixed input, CFFGLPlugin* plugin) {
    switch (code) {
        case FF_GET_PARAMETER_DISPLAY: {
            // The index is checked first; the text is handed back through keepForHost.
            if (!plugin->parameter(input.UIntValue)) return pointerResult(nullptr);
            return pointerResult(plugin->keepForHost(plugin->parameterDisplayText(input.UIntValue)));
        }
        case FF_SET_PARAMETER: {
            auto* request = static_cast<const SetParameterStruct*>(input.PointerValue);
            if (!request) return failResult();
            // The host sends the float as its bit pattern in the low 32 bits.
            const float value = floatFromBits(request->NewParameterValue.UIntValue);
            return uintResult(plugin->setParameterValue(request->ParameterNumber, value) ? FF_SUCCESS : FF_FAIL);
        }
        case FF_GET_PARAMETER: {
            if (!plugin->parameter(input.UIntValue)) return failResult();
            return uintResult(floatBits(plugin->parameterValue(input.UIntValue)));
        }
        // The input index is passed to the instance unchecked.
        case FF_GET_INPUT_STATUS: return uintResult(plugin->GetInputStatus(input.UIntValue));
        case FF_PROCESS_OPENGL: {
            auto* frame = static_cast<const ProcessOpenGLStruct*>(input.PointerValue);
            if (!frame) return failResult();
            return uintResult(plugin->ProcessOpenGL(*frame));
        }
        case FF_SET_TIME: {
            // The host passes a pointer to the time in seconds as a double.
            auto* seconds = static_cast<const double*>(input.PointerValue);
            if (!seconds) return failResult();
            return uintResult(plugin->SetTime(*seconds));
        }
        // Accepted and ignored, since inputs arrive with each FF_PROCESS_OPENGL frame.
        case FF_CONNECT:
        case FF_DISCONNECT: return uintResult(FF_SUCCESS);
        case FF_RESIZE: {
            auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
            if (!viewport) return failResult();
            return uintResult(plugin->Resize(*viewport));
        }
        case FF_SET_PARAMETER_ELEMENT_VALUE:
            // Element values are the fixed label indices; they cannot be changed.
            return failResult();
        case FF_SET_BEATINFO: {
            auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
            if (!beat) return failResult();
            return uintResult(plugin->SetBeatInfo(beat->bpm, beat->barPhase));
        }
        case FF_SET_HOSTINFO: {
            auto* host = static_cast<const SetHostinfoStruct*>(input.PointerValue);
            if (!host) return failResult();
            plugin->SetHostInfo(host->name, host->version);
            return uintResult(FF_SUCCESS);
        }
        case FF_SET_SAMPLERATE:
            plugin->SetSampleRate(input.UIntValue);
            return uintResult(FF_SUCCESS);
        case FF_GET_PARAMETER_EVENTS:
            return getParameterEvents(static_cast<GetParamEventsStruct*>(input.PointerValue));
        case FF_ENABLE_PLUGIN_CAP:
            // Host time is the one optional capability this plugin uses.
            return uintResult(input.UIntValue == FF_CAP_SET_TIME ? FF_SUCCESS : FF_FAIL);
        case FF_GET_PARAM_DISPLAY_NAME: {
            auto* request = static_cast<const GetStringStruct*>(input.PointerValue);
            if (!request) return failResult();
            const ParameterDefinition* definition = plugin->parameter(request->ParameterNumber);
            if (!definition) return failResult();
            // The display name is copied into the host's buffer, not returned as a pointer.
            return copyStringForHost(request, definition->displayName);
        }
        default: return failResult();
    }
}

// The first switch answers calls that need no instance or may use the prototype; every other code
// falls through to the live-instance look-up.
FFMixed dispatch(uint32 code, FFMixed input, void* instanceId) {
    switch (code) {
        case FF_GET_INFO: return pointerResult(registeredInfoStruct());
        case FF_INITIALISE_V2: return uintResult(registeredPlugin() ? FF_SUCCESS : FF_FAIL);
        // Drops the prototype; a later metadata query makes a new one through the factory.
        case FF_DEINITIALISE: {
            std::lock_guard<std::mutex> lock(gPrototypeMutex);
            prototypeSlot().reset();
            return uintResult(FF_SUCCESS);
        }
        case FF_GET_EXTENDED_INFO: return pointerResult(registeredExtendedInfoStruct());
        case FF_GET_PLUGIN_CAPS: return uintResult(pluginCapability(input.UIntValue));
        // NULL tells the host there is no short name.
        case FF_GET_PLUGIN_SHORT_NAME: return pointerResult(nullptr);
        case FF_GET_THUMBNAIL: return failResult();
        case FF_INSTANTIATE_GL: return instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
        case FF_DEINSTANTIATE_GL: return deinstantiate(instanceId);

        case FF_GET_NUM_PARAMETERS: {
            const CFFGLPluginManager* source = metadataSource(instanceId);
            return source ? uintResult(static_cast<uint32>(source->parameterCount())) : failResult();
        }
        case FF_GET_PARAMETER_NAME: {
            const ParameterDefinition* definition = parameterOf(metadataSource(instanceId), input.UIntValue);
            return pointerResult(definition ? definition->name.c_str() : nullptr);
        }
        case FF_GET_PARAMETER_DEFAULT: {
            const ParameterDefinition* definition = parameterOf(metadataSource(instanceId), input.UIntValue);
            return definition ? uintResult(floatBits(definition->defaultValue)) : failResult();
        }
        case FF_GET_PARAMETER_TYPE: {
            const ParameterDefinition* definition = parameterOf(metadataSource(instanceId), input.UIntValue);
            return definition ? uintResult(definition->type) : failResult();
        }
        case FF_GET_RANGE: {
            auto* request = static_cast<GetRangeStruct*>(input.PointerValue);
            if (!request) return failResult();
            const ParameterDefinition* definition = parameterOf(metadataSource(instanceId), request->parameterNumber);
            if (!definition) return failResult();
            request->min = definition->minValue;
            request->max = definition->maxValue;
            return uintResult(FF_SUCCESS);
        }
        case FF_GET_NUM_PARAMETER_ELEMENTS: {
            const ParameterDefinition* definition = parameterOf(metadataSource(instanceId), input.UIntValue);
            if (!definition) return failResult();
            // An option parameter has one element per label; every other parameter reports 1.
            return uintResult(definition->isOption() ? static_cast<uint32>(definition->labels.size()) : 1u);
        }
        case FF_GET_PARAMETER_ELEMENT_NAME:
        case FF_GET_PARAMETER_ELEMENT_VALUE: {
            auto* request = static_cast<const GetParameterElementNameStruct*>(input.PointerValue);
            // A missing request is answered in the kind of result each call uses: NULL for the
            // name, FF_FAIL for the value.
            if (!request) return code == FF_GET_PARAMETER_ELEMENT_NAME ? pointerResult(nullptr) : failResult();
            const ParameterDefinition* definition = parameterOf(metadataSource(instanceId), request->ParameterNumber);
            // ElementNumber must be below the label count, e.g. with 3 labels elements 0 to 2 are
            // valid and 3 is not.
            const bool valid = definition && definition->isOption() && request->ElementNumber < definition->labels.size();
            if (code == FF_GET_PARAMETER_ELEMENT_NAME)
                return pointerResult(valid ? definition->labels[request->ElementNumber].c_str() : nullptr);
            // An element's value is its own index as a float: element 2 returns the bits of 2.0f.
            return valid ? uintResult(floatBits(static_cast<float>(request->ElementNumber))) : failResult();
        }
        case FF_GET_PARAMETER_USAGE: {
            const ParameterDefinition* definition = parameterOf(metadataSource(instanceId), input.UIntValue);
            // Every known parameter reports usage 0.
            return definition ? uintResult(0) : failResult();
        }
        case FF_GET_PARAMETER_VISIBILITY: {
            const ParameterDefinition* definition = parameterOf(metadataSource(instanceId), input.UIntValue);
            return definition ? uintResult(definition->visible ? FF_TRUE : FF_FALSE) : failResult();
        }
        case FF_GET_NUM_ELEMENT_SEPARATORS: {
            const ParameterDefinition* definition = parameterOf(metadataSource(instanceId), input.UIntValue);
            return definition ? uintResult(0) : failResult();
        }
        case FF_GET_SEPARATOR_ELEMENT_INDEX: {
            // No parameter has separators.
            return failResult();
        }
        case FF_GET_PARAM_GROUP: {
            auto* request = static_cast<const GetStringStruct*>(input.PointerValue);
            // The parameter must exist; after that the empty name copies 0 bytes but still needs a
            // buffer with a capacity of at least 1.
            if (!request || !parameterOf(metadataSource(instanceId), request->ParameterNumber)) return failResult();
            // Parameters are not grouped: the group name is empty.
            return copyStringForHost(request, std::string());
        }
        default: break;
    }

    // Reached only by codes the first switch did not answer.
    CFFGLPlugin* plugin = liveInstance(instanceId);
    if (!plugin) {
        // String calls answer NULL, the rest FF_FAIL.
        return code == FF_GET_PARAMETER_DISPLAY ? pointerResult(nullptr) : failResult();
    }
    return dispatchInstanceCall(code, input, plugin);
}

}  // namespace
}  // namespace ffgl

// The single entry point the host calls for every function code, with or without an instance id.
FFGL_EXPORT ffgl::FFMixed plugMain(ffgl::uint32 functionCode, ffgl::FFMixed inputValue, void* instanceId) {
    // No exception may cross into the host.
    try {
        return ffgl::dispatch(functionCode, inputValue, instanceId);
    } catch (const std::exception& error) {
        ffgl::logLine(std::string("plugMain: ") + error.what());
    } catch (...) {
        ffgl::logLine("plugMain: unexpected exception");
    }
    // Reached only after an exception, which is logged and answered as FF_FAIL.
    return ffgl::failResult();
}

// A null callback stops forwarding to the host; the debugger and stderr still receive each line.
FFGL_EXPORT void SetLogCallback(ffgl::LogCallbackFunc callback) { ffgl::setLogCallback(callback); }
