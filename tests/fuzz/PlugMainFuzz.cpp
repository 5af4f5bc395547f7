// Fuzz target: the plugin's entry point as a host calls it, with every
// function code that does no GL work (parameters, their names, ranges and
// elements, time, beat, host information, capabilities...), on a live
// instance, on no instance and on an instance the plugin never made, with
// the structs a host passes, null pointers among them. Each input is a run
// of calls. The instance is made once, on an EGL context (llvmpipe), before
// the first input; frames are not drawn. Any crash or sanitizer report is a
// fault; so is a string answer that is not terminated within its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "ffgl/Platform.h"
#include "host/GLContext.h"

FFGL_EXPORT ffgl::FFMixed plugMain(ffgl::uint32 functionCode, ffgl::FFMixed inputValue, void* instanceId);

namespace {

using namespace ffgl;

// The function codes without GL work. Drawing, making and resizing an
// instance need the GL context current and are left out.
constexpr uint32 kCodes[] = {
    FF_GET_INFO, FF_INITIALISE_V2, FF_GET_NUM_PARAMETERS, FF_GET_PARAMETER_NAME, FF_GET_PARAMETER_DEFAULT,
    FF_GET_PARAMETER_DISPLAY, FF_SET_PARAMETER, FF_GET_PARAMETER, FF_GET_PLUGIN_CAPS, FF_GET_EXTENDED_INFO,
    FF_GET_PARAMETER_TYPE, FF_GET_INPUT_STATUS, FF_SET_TIME, FF_CONNECT, FF_DISCONNECT,
    FF_GET_NUM_PARAMETER_ELEMENTS, FF_GET_PARAMETER_USAGE, FF_GET_PLUGIN_SHORT_NAME, FF_GET_PARAMETER_ELEMENT_NAME,
    FF_GET_PARAMETER_ELEMENT_VALUE, FF_SET_PARAMETER_ELEMENT_VALUE, FF_SET_BEATINFO, FF_SET_HOSTINFO,
    FF_SET_SAMPLERATE, FF_GET_RANGE, FF_GET_THUMBNAIL, FF_GET_PARAMETER_VISIBILITY, FF_GET_PARAMETER_EVENTS,
    FF_GET_NUM_ELEMENT_SEPARATORS, FF_GET_SEPARATOR_ELEMENT_INDEX, FF_ENABLE_PLUGIN_CAP, FF_GET_PARAM_GROUP,
    FF_GET_PARAM_DISPLAY_NAME};
constexpr std::size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];

std::unique_ptr<orin::host::GLContext> gContext;
void* gInstance = nullptr;

// The input, taken a few bytes at a time; zeros once it is used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t word() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | byte();
        return value;
    }
    float number() {
        const std::uint32_t bits = word();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Up to 16 bytes, NUL-terminated by the string.
    std::string text() {
        std::string value;
        for (std::size_t length = byte() % 17; length > 0 && !empty(); --length) value.push_back(char(byte()));
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
};

// A host reads a string answer up to its terminator.
void readString(const FFMixed& answer) {
    if (answer.PointerValue) (void)std::strlen(static_cast<const char*>(answer.PointerValue));
}

void call(Bytes& in) {
    const std::uint8_t pick = in.byte();
    // Mostly a known code; now and then a number no host sends, which the
    // plugin must refuse. Numbers up to 63 are the standard's own, some of
    // which take a pointer or do GL work: those come from the table only.
    uint32 code = pick < 240 ? kCodes[pick % kCodeCount] : in.word();
    if (code < 64) code = kCodes[code % kCodeCount];
    int stray = 0;
    const std::uint8_t whose = in.byte() % 4;
    void* instance = whose == 0 ? nullptr : whose == 3 ? static_cast<void*>(&stray) : gInstance;
    const bool noPointer = in.byte() % 8 == 0;

    FFMixed input{};
    SetParameterStruct set{};
    SetParameterElementValueStruct setElement{};
    GetRangeStruct range{};
    GetParameterElementNameStruct element{};
    GetSeparatorElementIndexStruct separator{};
    SetBeatinfoStruct beat{};
    SetHostinfoStruct host{};
    GetParamEventsStruct events{};
    GetThumbnailStruct thumbnail{};
    GetStringStruct string{};
    std::string hostName, hostVersion;
    std::vector<char> buffer;
    double seconds = 0.0;
    auto pointTo = [&](void* what) { input.PointerValue = noPointer ? nullptr : what; };
    switch (code) {
        case FF_SET_PARAMETER:
            set.ParameterNumber = in.byte();
            set.NewParameterValue.UIntValue = in.word();
            pointTo(&set);
            break;
        case FF_SET_PARAMETER_ELEMENT_VALUE:
            setElement.ParameterNumber = in.byte();
            setElement.ElementNumber = in.byte();
            setElement.NewParameterValue.UIntValue = in.word();
            pointTo(&setElement);
            break;
        case FF_GET_RANGE:
            range.parameterNumber = in.byte();
            pointTo(&range);
            break;
        case FF_GET_PARAMETER_ELEMENT_NAME:
        case FF_GET_PARAMETER_ELEMENT_VALUE:
            element.ParameterNumber = in.byte();
            element.ElementNumber = in.byte();
            pointTo(&element);
            break;
        case FF_GET_SEPARATOR_ELEMENT_INDEX:
            separator.ParameterNumber = in.byte();
            separator.SeparatorIndex = in.byte();
            pointTo(&separator);
            break;
        case FF_SET_BEATINFO:
            beat.bpm = in.number();
            beat.barPhase = in.number();
            pointTo(&beat);
            break;
        case FF_SET_HOSTINFO:
            hostName = in.text();
            hostVersion = in.text();
            host.name = in.byte() % 8 ? hostName.c_str() : nullptr;
            host.version = in.byte() % 8 ? hostVersion.c_str() : nullptr;
            pointTo(&host);
            break;
        case FF_SET_TIME: {
            std::uint64_t bits = std::uint64_t(in.word()) << 32 | in.word();
            std::memcpy(&seconds, &bits, sizeof seconds);
            pointTo(&seconds);
            break;
        }
        case FF_GET_PARAMETER_EVENTS:
            pointTo(&events);
            break;
        case FF_GET_THUMBNAIL:
            pointTo(&thumbnail);
            break;
        case FF_GET_PARAM_GROUP:
        case FF_GET_PARAM_DISPLAY_NAME:
            // The host's buffer is exactly maxToWrite bytes: the sanitizer
            // finds a write past it.
            string.ParameterNumber = in.byte();
            string.maxToWrite = in.byte() % 65;
            buffer.assign(string.maxToWrite, 0);
            string.stringAddress = buffer.empty() || in.byte() % 8 == 0 ? nullptr : buffer.data();
            pointTo(&string);
            break;
        default:
            input.UIntValue = in.byte() < 224 ? in.byte() : in.word();
            break;
    }
    const FFMixed answer = plugMain(code, input, instance);
    switch (code) {
        case FF_GET_PARAMETER_NAME:
        case FF_GET_PARAMETER_DISPLAY:
        case FF_GET_PLUGIN_SHORT_NAME: readString(answer); break;
        case FF_GET_PARAMETER_ELEMENT_NAME:
            if (!noPointer) readString(answer);
            break;
        case FF_GET_INFO:
            if (answer.PointerValue) {
                PluginInfoStruct info;
                std::memcpy(&info, answer.PointerValue, sizeof info);
            }
            break;
        case FF_GET_EXTENDED_INFO:
            if (answer.PointerValue) {
                const auto* info = static_cast<const PluginExtendedInfoStruct*>(answer.PointerValue);
                if (info->Description) (void)std::strlen(info->Description);
                if (info->About) (void)std::strlen(info->About);
            }
            break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    gContext = orin::host::GLContext::create();
    if (plugMain(FF_INITIALISE_V2, FFMixed{}, nullptr).UIntValue != FF_SUCCESS) std::abort();
    FFGLViewportStruct viewport{0, 0, 64, 36};
    FFMixed input{};
    input.PointerValue = &viewport;
    gInstance = plugMain(FF_INSTANTIATE_GL, input, nullptr).PointerValue;
    if (!gInstance) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    for (int calls = 0; calls < 64 && !in.empty(); ++calls) call(in);
    return 0;
}
