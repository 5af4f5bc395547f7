// A tiny effect module for testing the host without the real plugin: three
// parameters (a range, an option, and an option that selects a GL fault to
// commit), a clear to a colour in PROCESS_OPENGL, and probes that report
// what the host sent. Environment variables make it fail on purpose:
// FAKE_EFFECT_API_MAJOR (reported API major version),
// FAKE_EFFECT_FAIL_INSTANTIATE (INSTANTIATE_GL answers FF_FAIL) and
// FAKE_EFFECT_FAIL_PROCESS (PROCESS_OPENGL answers FF_FAIL).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FakeEffectProbe.h"

// Gives the exported entry points unmangled C names and default visibility, so the host can find
// them by name even when the library is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace ffgl;
using namespace fake_effect;

namespace {

// One row per parameter, indexed by parameter number, so the order of rows must match the
// Parameter enum in the probe header; labels stays empty for a plain range and lists one label per
// option value otherwise.
struct ParameterSpec {
    const char* name;
    const char* displayName;
    uint32 type;
    float defaultValue, minValue, maxValue;
    const char* group;
    std::vector<const char*> labels;
};

// The list is built once, on the first call, and every later lookup returns the same vector.
// Misbehave's range ends at kMisbehaviourCount - 1, which is 7, so it matches its eight labels in
// enum order.
const std::vector<ParameterSpec>& specs() {
    static const std::vector<ParameterSpec> list = {
        {"Gain", "Gain Amount", FF_TYPE_STANDARD, 1.0f, 0.0f, 2.0f, "Colour", {}},
        {"Palette", "Colour Palette", FF_TYPE_OPTION, 1.0f, 0.0f, 2.0f, "Colour", {"Ember", "Gold", "Ice"}},
        {"Misbehave", "Misbehave", FF_TYPE_OPTION, 0.0f, 0.0f, float(kMisbehaviourCount - 1), "",
         {"None", "LeaveTexture", "LeaveProgram", "LeaveBlend", "ChangeViewport", "UnbindFramebuffer",
          "RaiseGLError", "LeakTexture"}},
    };
    return list;
}

// Rows are picked by the Palette option: 0 is Ember, 1 is Gold and 2 is Ice.
const float kPaletteColours[3][3] = {{1.0f, 0.3f, 0.0f}, {1.0f, 0.8f, 0.2f}, {0.6f, 0.9f, 1.0f}};

// These globals are shared by every instance: the log callback, the call log attached by
// fakeAttachCallLog, and the record of the latest PROCESS_OPENGL of any instance.
LogCallbackFunc logCallback = nullptr;
uint32* callLog = nullptr;
uint32 callLogCapacity = 0;
uint32* callLogCount = nullptr;
ProcessRecord lastProcess;

// Lines logged before SetLogCallback is called are dropped.
void log(const char* line) {
    if (logCallback) logCallback(line);
}

// Created by INSTANTIATE_GL, whose returned pointer the host passes back as instanceId, and
// deleted by DEINSTANTIATE_GL; pendingEvents collects display-name changes until
// GET_PARAMETER_EVENTS drains them.
struct Instance {
    float values[kParameterCount];
    std::string gainDisplayName = "Gain Amount";
    std::vector<ParamEventStruct> pendingEvents;
    std::string displayText;
    bool timeSet = false;
    double time = 0;
    SetBeatinfoStruct beat{0, 0};
    GLuint program = 0;
};

// Builds a small program whose only use is the LeaveProgram fault, which leaves a non-zero program
// in use.
GLuint compileProgram() {
    const char* vertex = "#version 410 core\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
    const char* fragment = "#version 410 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
    GLuint program = glCreateProgram();
    for (auto [type, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}}) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);  // freed with the program
    }
    glLinkProgram(program);
    return program;
}

FFMixed value(uint32 v) { return mixedFromUInt(v); }
FFMixed pointer(const void* p) { return mixedFromPointer(p); }
FFMixed fail() { return value(FF_FAIL); }

// Fails on a null request, a null buffer or a zero size; otherwise copies min(text size,
// maxToWrite) bytes, so "Gain Amount" into a 5-byte buffer copies "Gain ".
bool writeString(const GetStringStruct* request, const std::string& text) {
    if (!request || !request->stringAddress || request->maxToWrite == 0) return false;
    std::memcpy(request->stringAddress, text.c_str(), std::min<std::size_t>(text.size(), request->maxToWrite));
    return true;
}

// The record is taken before any drawing, so it shows the host's state on entry, not what the
// clear or a fault changes afterwards.
void process(Instance& instance, const ProcessOpenGLStruct* request) {
    ProcessRecord record;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &record.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &record.readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, record.viewport);
    record.hostFbo = request->HostFBO;
    record.numInputs = request->numInputTextures;
    // The input is copied only when the host passes at least one non-null texture pointer;
    // otherwise it keeps the zeroed default.
    if (request->numInputTextures > 0 && request->inputTextures && request->inputTextures[0])
        record.input = *request->inputTextures[0];
    record.timeSet = instance.timeSet;
    record.time = instance.time;
    record.bpm = instance.beat.bpm;
    record.barPhase = instance.beat.barPhase;
    std::memcpy(record.values, instance.values, sizeof record.values);
    lastProcess = record;

    // The option value is truncated and wrapped by 3: Gold (1.0) picks {1.0, 0.8, 0.2}, and Gain
    // 0.5 then clears to (0.5, 0.4, 0.1).
    const float* colour = kPaletteColours[uint32(instance.values[kPalette]) % 3];
    const float gain = instance.values[kGain];
    glClearColor(colour[0] * gain, colour[1] * gain, colour[2] * gain, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Restores the zero clear colour, so that the selected Misbehave is the only state the call
    // leaves changed.
    glClearColor(0, 0, 0, 0);

    // None (0), and any value outside the listed faults, changes nothing.
    switch (uint32(instance.values[kMisbehave])) {
        case kLeaveTexture: {
            // This one texture is shared by all instances and generated only on first use, so
            // repeated frames leave the same name bound.
            static GLuint texture = 0;
            if (!texture) glGenTextures(1, &texture);
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, texture);
            break;
        }
        case kLeaveProgram: glUseProgram(instance.program); break;
        case kLeaveBlend: glEnable(GL_BLEND); break;
        case kChangeViewport: glViewport(0, 0, 1, 1); break;
        case kUnbindFramebuffer: glBindFramebuffer(GL_FRAMEBUFFER, 0); break;
        case kRaiseGLError: glBindTexture(GL_TEXTURE_2D, 987654); break;
        // Rebinding 0 restores the binding, so the only trace left is a texture object that is
        // never deleted.
        case kLeakTexture: {
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glBindTexture(GL_TEXTURE_2D, 0);
            break;
        }
        default: break;
    }
}

// The value arrives as float bits. The range test is written as a negation so that NaN fails too:
// Gain 2.5 fails and leaves the old value.
FFMixed setParameter(Instance& instance, const SetParameterStruct* request) {
    if (!request || request->ParameterNumber >= kParameterCount) return fail();
    const ParameterSpec& spec = specs()[request->ParameterNumber];
    const float v = floatFromBits(request->NewParameterValue.UIntValue);
    if (!(v >= spec.minValue && v <= spec.maxValue)) return fail();
    instance.values[request->ParameterNumber] = v;
    // Choosing Ice renames Gain, and says so through a parameter event.
    if (request->ParameterNumber == kPalette) {
        // Ice (2, or 2.7 truncated) renames Gain to "Chill". An event is queued only when the name
        // actually changes, so choosing Ice twice queues one event.
        const std::string wanted = uint32(v) == 2 ? "Chill" : "Gain Amount";
        if (wanted != instance.gainDisplayName) {
            instance.gainDisplayName = wanted;
            instance.pendingEvents.push_back(ParamEventStruct{kGain, FF_EVENT_FLAG_DISPLAY_NAME});
        }
    }
    return value(FF_SUCCESS);
}

// A two-step exchange: a null events array asks only for the count. Otherwise up to numEvents are
// copied and removed, so with 3 pending and room for 2, one event waits for the next call.
FFMixed parameterEvents(Instance& instance, GetParamEventsStruct* request) {
    if (!request) return fail();
    if (!request->events) {
        request->numEvents = uint32(instance.pendingEvents.size());
        return value(FF_SUCCESS);
    }
    const uint32 n = std::min<uint32>(request->numEvents, uint32(instance.pendingEvents.size()));
    std::copy(instance.pendingEvents.begin(), instance.pendingEvents.begin() + n, request->events);
    instance.pendingEvents.erase(instance.pendingEvents.begin(), instance.pendingEvents.begin() + n);
    request->numEvents = n;
    return value(FF_SUCCESS);
}

// Handles every call that carries an instance id.
FFMixed instanceCall(uint32 code, FFMixed input, Instance& instance) {
    switch (code) {
        case FF_DEINSTANTIATE_GL:
            glDeleteProgram(instance.program);
            // The reference dangles from here on, which is why the call returns at once.
            delete &instance;
            return value(FF_SUCCESS);
        case FF_PROCESS_OPENGL:
            // getenv is read on every frame, so a test can switch the failure on between frames;
            // only whether the variable is set matters.
            if (!input.PointerValue || std::getenv("FAKE_EFFECT_FAIL_PROCESS")) return fail();
            process(instance, static_cast<const ProcessOpenGLStruct*>(input.PointerValue));
            return value(FF_SUCCESS);
        case FF_SET_PARAMETER: return setParameter(instance, static_cast<const SetParameterStruct*>(input.PointerValue));
        case FF_GET_PARAMETER:
            if (input.UIntValue >= kParameterCount) return fail();
            // The float travels as its raw bits in the integer field.
            return value(floatBits(instance.values[input.UIntValue]));
        case FF_GET_PARAMETER_DISPLAY: {
            if (input.UIntValue >= kParameterCount) return fail();
            const ParameterSpec& spec = specs()[input.UIntValue];
            const float v = instance.values[input.UIntValue];
            // Gain has no labels, so 1.5 shows as "1.50"; options show the label at the truncated
            // value wrapped by the label count. The returned pointer stays valid until this
            // instance's next display request.
            if (spec.labels.empty()) {
                char text[32];
                std::snprintf(text, sizeof text, "%.2f", double(v));
                instance.displayText = text;
            } else {
                instance.displayText = spec.labels[uint32(v) % spec.labels.size()];
            }
            return pointer(instance.displayText.c_str());
        }
        case FF_GET_PARAM_DISPLAY_NAME: {
            auto* request = static_cast<GetStringStruct*>(input.PointerValue);
            if (!request || request->ParameterNumber >= kParameterCount) return fail();
            // Only Gain's display name can differ per instance.
            const std::string name = request->ParameterNumber == kGain ? instance.gainDisplayName
                                                                        : specs()[request->ParameterNumber].displayName;
            return value(writeString(request, name) ? FF_SUCCESS : FF_FAIL);
        }
        case FF_GET_PARAMETER_EVENTS:
            return parameterEvents(instance, static_cast<GetParamEventsStruct*>(input.PointerValue));
        case FF_SET_TIME:
            if (!input.PointerValue) return fail();
            instance.time = *static_cast<const double*>(input.PointerValue);
            instance.timeSet = true;
            return value(FF_SUCCESS);
        case FF_SET_BEATINFO:
            if (!input.PointerValue) return fail();
            instance.beat = *static_cast<const SetBeatinfoStruct*>(input.PointerValue);
            return value(FF_SUCCESS);
        // Resizing stores nothing; it only demands a non-null pointer.
        case FF_RESIZE: return value(input.PointerValue ? FF_SUCCESS : FF_FAIL);
        default: return fail();
    }
}

}  // namespace

// Every code is logged before dispatch, instance calls included; once the count reaches capacity,
// later codes are not recorded.
FAKE_EXPORT FFMixed plugMain(uint32 code, FFMixed input, void* instanceId) {
    if (callLogCount && *callLogCount < callLogCapacity) callLog[(*callLogCount)++] = code;
    if (instanceId) return instanceCall(code, input, *static_cast<Instance*>(instanceId));

    // Statics outlive the call, so the pointers returned for GET_INFO and GET_EXTENDED_INFO stay
    // valid; info is refilled on each request, so a change of FAKE_EFFECT_API_MAJOR is picked up.
    static PluginInfoStruct info;
    static PluginExtendedInfoStruct extended{3, 7, "A fake effect for host tests", "Orin tests", 0, nullptr};
    switch (code) {
        case FF_GET_INFO: {
            const char* major = std::getenv("FAKE_EFFECT_API_MAJOR");
            // atoi gives 0 for text that is not a number; 2 applies only when the variable is
            // unset.
            info.APIMajorVersion = major ? uint32(std::atoi(major)) : 2;
            info.APIMinorVersion = 1;
            std::memcpy(info.PluginUniqueID, "FAKE", 4);
            std::memset(info.PluginName, 0, sizeof info.PluginName);
            std::memcpy(info.PluginName, "Fake Effect", 11);
            info.PluginType = FF_EFFECT;
            return pointer(&info);
        }
        case FF_INITIALISE_V2: log("fake effect initialised"); return value(FF_SUCCESS);
        case FF_DEINITIALISE: return value(FF_SUCCESS);
        case FF_GET_EXTENDED_INFO: return pointer(&extended);
        // The effect accepts time and wants exactly one input frame; every other capability is
        // reported absent.
        case FF_GET_PLUGIN_CAPS:
            switch (input.UIntValue) {
                case FF_CAP_SET_TIME: return value(FF_TRUE);
                case FF_CAP_MINIMUM_INPUT_FRAMES:
                case FF_CAP_MAXIMUM_INPUT_FRAMES: return value(1);
                default: return value(FF_FALSE);
            }
        case FF_GET_NUM_PARAMETERS: return value(kParameterCount);
        case FF_GET_PARAMETER_NAME:
            return input.UIntValue < kParameterCount ? pointer(specs()[input.UIntValue].name) : fail();
        case FF_GET_PARAMETER_TYPE: return input.UIntValue < kParameterCount ? value(specs()[input.UIntValue].type) : fail();
        case FF_GET_PARAMETER_DEFAULT:
            return input.UIntValue < kParameterCount ? value(floatBits(specs()[input.UIntValue].defaultValue)) : fail();
        case FF_GET_RANGE: {
            auto* range = static_cast<GetRangeStruct*>(input.PointerValue);
            if (!range || range->parameterNumber >= kParameterCount) return fail();
            range->min = specs()[range->parameterNumber].minValue;
            range->max = specs()[range->parameterNumber].maxValue;
            return value(FF_SUCCESS);
        }
        case FF_GET_PARAM_GROUP: {
            auto* request = static_cast<GetStringStruct*>(input.PointerValue);
            if (!request || request->ParameterNumber >= kParameterCount) return fail();
            return value(writeString(request, specs()[request->ParameterNumber].group) ? FF_SUCCESS : FF_FAIL);
        }
        case FF_GET_PARAMETER_VISIBILITY: return value(input.UIntValue < kParameterCount ? FF_TRUE : FF_FAIL);
        case FF_GET_NUM_PARAMETER_ELEMENTS:
            if (input.UIntValue >= kParameterCount) return fail();
            // A plain range reports one element: Gain gives 1, Palette 3 and Misbehave 8.
            return value(std::max<uint32>(1, uint32(specs()[input.UIntValue].labels.size())));
        case FF_GET_PARAMETER_ELEMENT_NAME: {
            auto* request = static_cast<GetParameterElementNameStruct*>(input.PointerValue);
            if (!request || request->ParameterNumber >= kParameterCount) return fail();
            const auto& labels = specs()[request->ParameterNumber].labels;
            // Gain has no labels, so any element request for it fails.
            return request->ElementNumber < labels.size() ? pointer(labels[request->ElementNumber]) : fail();
        }
        case FF_GET_PARAMETER_ELEMENT_VALUE: {
            auto* request = static_cast<GetParameterElementValueStruct*>(input.PointerValue);
            if (!request || request->ParameterNumber >= kParameterCount) return fail();
            // Each element's value is its index as a float, with no check against the label count.
            return value(floatBits(float(request->ElementNumber)));
        }
        case FF_INSTANTIATE_GL: {
            // The host's pointer must be non-null, but its contents are not read. The program is
            // compiled in whatever GL context is current.
            if (!input.PointerValue || std::getenv("FAKE_EFFECT_FAIL_INSTANTIATE")) return fail();
            auto* instance = new Instance;
            for (uint32 i = 0; i < kParameterCount; ++i) instance->values[i] = specs()[i].defaultValue;
            instance->program = compileProgram();
            return pointer(instance);
        }
        default: return fail();
    }
}

FAKE_EXPORT void SetLogCallback(LogCallbackFunc callback) { logCallback = callback; }

// The caller owns both buffers, and they must outlive the attachment; *count is not reset here, so
// the caller sets it before attaching.
FAKE_EXPORT void fakeAttachCallLog(uint32* codes, uint32 capacity, uint32* count) {
    callLog = codes;
    callLogCapacity = capacity;
    callLogCount = count;
}

// The record is overwritten by each frame of any instance; before the first frame, it holds the
// defaults, such as -1 for both framebuffers.
FAKE_EXPORT const ProcessRecord* fakeLastProcess() { return &lastProcess; }
