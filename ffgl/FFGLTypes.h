// The host/plugin boundary of FreeFrame GL 2.1: function codes, return
// values, constants and the structs that cross it, laid out as hosts expect
// them on 64-bit platforms. Shared by the plugin layer and by our hosts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ffgl {

using uint32 = std::uint32_t;
using FFResult = uint32;  // FF_SUCCESS or FF_FAIL

// One machine word carries every argument and result between host and plugin: a 32-bit code, value
// or float bit pattern in UIntValue, or a struct or string pointer in PointerValue.
union FFMixed {
    uint32 UIntValue;
    void* PointerValue;
};
// On targets whose pointers are not 8 bytes the left side is true, so only 64-bit builds are held
// to the 8-byte size and alignment.
static_assert(sizeof(void*) != 8 || (sizeof(FFMixed) == 8 && alignof(FFMixed) == 8),
              "FFMixed must be 8 bytes, 8-aligned on 64-bit");

// Return values.
constexpr uint32 FF_SUCCESS = 0;
// All 32 bits set, so a real parameter count, index or FF_SUCCESS can never be mistaken for it.
constexpr uint32 FF_FAIL = 0xFFFFFFFFu;
constexpr uint32 FF_TRUE = 1;
constexpr uint32 FF_FALSE = 0;
// The same bit values as FF_TRUE and FF_FALSE; capability answers use either pair.
constexpr uint32 FF_SUPPORTED = 1;
constexpr uint32 FF_UNSUPPORTED = 0;

// Function codes.
enum FunctionCode : uint32 {
    // The numbers are fixed by the host ABI and have gaps (3, 11, 12, 14, 24 to 30, 43, 44); an
    // entry added here must leave every existing value as it is.
    FF_GET_INFO = 0,
    FF_INITIALISE_V1 = 1,  // retired: answering FF_FAIL locks out 1.x hosts
    FF_DEINITIALISE = 2,
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_GET_EXTENDED_INFO = 13,
    FF_GET_PARAMETER_TYPE = 15,
    FF_GET_INPUT_STATUS = 16,
    FF_PROCESS_OPENGL = 17,
    FF_INSTANTIATE_GL = 18,
    FF_DEINSTANTIATE_GL = 19,
    FF_SET_TIME = 20,
    FF_CONNECT = 21,
    FF_DISCONNECT = 22,
    FF_RESIZE = 23,
    FF_GET_NUM_PARAMETER_ELEMENTS = 31,
    FF_GET_PARAMETER_USAGE = 32,
    FF_GET_PLUGIN_SHORT_NAME = 33,
    // PlugMain answers this with FF_SUCCESS only when a plugin is registered.
    FF_INITIALISE_V2 = 34,
    FF_GET_PARAMETER_ELEMENT_NAME = 35,
    FF_GET_PARAMETER_ELEMENT_VALUE = 36,
    FF_SET_PARAMETER_ELEMENT_VALUE = 37,
    FF_SET_BEATINFO = 38,
    FF_SET_HOSTINFO = 39,
    FF_SET_SAMPLERATE = 40,
    FF_GET_RANGE = 41,
    FF_GET_THUMBNAIL = 42,
    FF_GET_PARAMETER_VISIBILITY = 45,
    FF_GET_PARAMETER_EVENTS = 46,
    FF_GET_NUM_ELEMENT_SEPARATORS = 47,
    FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
    FF_ENABLE_PLUGIN_CAP = 49,
    FF_GET_PARAM_GROUP = 50,
    FF_GET_PARAM_DISPLAY_NAME = 51,
};

// Plugin types.
constexpr uint32 FF_EFFECT = 0;
// PluginInfoStruct::PluginType holds one of these three values.
constexpr uint32 FF_SOURCE = 1;
constexpr uint32 FF_MIXER = 2;

// Capabilities asked through FF_GET_PLUGIN_CAPS.
constexpr uint32 FF_CAP_SET_TIME = 5;
// PlugMain answers these two from the parameter prototype's minInputs() and maxInputs().
constexpr uint32 FF_CAP_MINIMUM_INPUT_FRAMES = 10;
constexpr uint32 FF_CAP_MAXIMUM_INPUT_FRAMES = 11;
// pluginCapability in PlugMain has no case for this one, so it is reported as FF_FALSE.
constexpr uint32 FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16;

// Parameter types.
constexpr uint32 FF_TYPE_BOOLEAN = 0;
// FF_GET_PARAMETER_TYPE returns one of these; only option parameters also report elements.
constexpr uint32 FF_TYPE_EVENT = 1;
constexpr uint32 FF_TYPE_STANDARD = 10;
constexpr uint32 FF_TYPE_OPTION = 11;
constexpr uint32 FF_TYPE_TEXT = 100;

// Parameter event flags (FF_GET_PARAMETER_EVENTS).
constexpr std::uint64_t FF_EVENT_FLAG_VISIBILITY = 0x1;
// Distinct bits, so several can be combined in one eventFlags word, e.g. 0x1 | 0x4 gives 0x5.
constexpr std::uint64_t FF_EVENT_FLAG_DISPLAY_NAME = 0x2;
constexpr std::uint64_t FF_EVENT_FLAG_VALUE = 0x4;
constexpr std::uint64_t FF_EVENT_FLAG_ELEMENTS = 0x8;

// Five fields with no padding: 4 + 4 + 4 + 16 + 4 = 32 bytes.
struct PluginInfoStruct {
    uint32 APIMajorVersion;
    uint32 APIMinorVersion;
    char PluginUniqueID[4];  // not NUL-terminated
    char PluginName[16];     // NUL-padded, no terminator when all 16 are used
    uint32 PluginType;
};

// The uint32 at 24 is followed by 4 bytes of padding so that the last pointer lands 8-aligned at
// 32, giving 40 bytes.
struct PluginExtendedInfoStruct {
    uint32 PluginMajorVersion;
    uint32 PluginMinorVersion;
    const char* Description;
    const char* About;
    uint32 FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

// Four uint32 fields, 16 bytes; FF_INSTANTIATE_GL and FF_RESIZE both pass one.
struct FFGLViewportStruct {
    uint32 x, y, width, height;
};

// Five 4-byte fields with no padding, 20 bytes, Handle at offset 16.
struct FFGLTextureStruct {
    uint32 Width, Height;
    uint32 HardwareWidth, HardwareHeight;
    uint32 Handle;
};

// The pointer forces 4 bytes of padding after numInputTextures and 4 at the end: 4 + 4 + 8 + 4 + 4
// = 24.
struct ProcessOpenGLStruct {
    uint32 numInputTextures;
    // An array of numInputTextures pointers, one per input.
    FFGLTextureStruct** inputTextures;
    uint32 HostFBO;
};

// FFMixed is 8-aligned, so the value sits at offset 8 after 4 bytes of padding, making 16 bytes.
struct SetParameterStruct {
    uint32 ParameterNumber;
    // For float parameters UIntValue holds the float's bit pattern, which PlugMain reads back with
    // floatFromBits.
    FFMixed NewParameterValue;
};

// Pointer at 8 and count at 16, each uint32 followed by 4 bytes of padding, 24 bytes in all.
struct GetStringStruct {
    uint32 ParameterNumber;
    char* stringAddress;
    // The buffer's capacity in bytes; copyStringForHost refuses a request whose capacity is 0.
    uint32 maxToWrite;
};

// Three 4-byte fields, 12 bytes; the host passes parameterNumber and FF_GET_RANGE fills min and
// max.
struct GetRangeStruct {
    uint32 parameterNumber;
    float min;
    float max;
};

// The same pair serves both the element-name and element-value queries, hence the alias below.
struct GetParameterElementNameStruct {
    uint32 ParameterNumber;
    uint32 ElementNumber;
};
using GetParameterElementValueStruct = GetParameterElementNameStruct;

// The two uint32 indices fill the 8 bytes before the 8-aligned value, so this is 16 bytes like
// SetParameterStruct.
struct SetParameterElementValueStruct {
    uint32 ParameterNumber;
    uint32 ElementNumber;
    FFMixed NewParameterValue;
};

// Both floats are forwarded as they are to the instance's SetBeatInfo.
struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

// Both strings are forwarded to the instance's SetHostInfo.
struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

// Width and height take the first 8 bytes, so the buffer pointer sits at 8 with no padding;
// FF_GET_THUMBNAIL is always answered FF_FAIL.
struct GetThumbnailStruct {
    uint32 width;
    uint32 height;
    void* rgbaPixelBuffer;
};

// The 64-bit flags word is 8-aligned, leaving 4 bytes of padding after ParameterNumber: 16 bytes.
struct ParamEventStruct {
    uint32 ParameterNumber;
    std::uint64_t eventFlags;
};

// PlugMain only ever writes numEvents, setting it to 0, and leaves events alone.
struct GetParamEventsStruct {
    uint32 numEvents;
    ParamEventStruct* events;
};

// FF_GET_SEPARATOR_ELEMENT_INDEX always answers FF_FAIL, so no field here is ever read.
struct GetSeparatorElementIndexStruct {
    uint32 ParameterNumber;
    uint32 SeparatorIndex;
};

// Layout checks for 64-bit builds: these offsets are what hosts compile against.
#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(PluginInfoStruct) == 32, "PluginInfoStruct layout");
// The 4-byte ID follows the two version words at 8; the 16-byte name runs from 12 to 28, where
// PluginType starts.
static_assert(offsetof(PluginInfoStruct, PluginUniqueID) == 8, "PluginInfoStruct layout");
static_assert(offsetof(PluginInfoStruct, PluginName) == 12, "PluginInfoStruct layout");
static_assert(offsetof(PluginInfoStruct, PluginType) == 28, "PluginInfoStruct layout");
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "PluginExtendedInfoStruct layout");
static_assert(offsetof(PluginExtendedInfoStruct, Description) == 8, "extended info layout");
static_assert(offsetof(PluginExtendedInfoStruct, About) == 16, "extended info layout");
// 24 rather than 20 because of the two pointers before it; the padding after it is what puts the
// data block at 32.
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataSize) == 24, "extended info layout");
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32, "extended info layout");
static_assert(sizeof(FFGLViewportStruct) == 16, "FFGLViewportStruct layout");
static_assert(sizeof(FFGLTextureStruct) == 20, "FFGLTextureStruct layout");
static_assert(offsetof(FFGLTextureStruct, Handle) == 16, "FFGLTextureStruct layout");
// A struct containing a pointer is padded to a multiple of 8, so HostFBO at 16 plus 4 bytes of
// tail padding gives 24.
static_assert(sizeof(ProcessOpenGLStruct) == 24, "ProcessOpenGLStruct layout");
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8, "ProcessOpenGLStruct layout");
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16, "ProcessOpenGLStruct layout");
static_assert(sizeof(SetParameterStruct) == 16, "SetParameterStruct layout");
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8, "SetParameterStruct layout");
static_assert(sizeof(GetStringStruct) == 24, "GetStringStruct layout");
static_assert(offsetof(GetStringStruct, stringAddress) == 8, "GetStringStruct layout");
static_assert(offsetof(GetStringStruct, maxToWrite) == 16, "GetStringStruct layout");
// No pointer and no padding: three 4-byte fields at 0, 4 and 8.
static_assert(sizeof(GetRangeStruct) == 12, "GetRangeStruct layout");
static_assert(offsetof(GetRangeStruct, min) == 4 && offsetof(GetRangeStruct, max) == 8, "GetRangeStruct layout");
static_assert(sizeof(SetParameterElementValueStruct) == 16, "element value layout");
static_assert(offsetof(SetParameterElementValueStruct, NewParameterValue) == 8, "element value layout");
static_assert(offsetof(GetThumbnailStruct, rgbaPixelBuffer) == 8, "GetThumbnailStruct layout");
// The 8-byte flags word starts at 8, not at 4.
static_assert(sizeof(ParamEventStruct) == 16 && offsetof(ParamEventStruct, eventFlags) == 8, "ParamEventStruct layout");
static_assert(offsetof(GetParamEventsStruct, events) == 8, "GetParamEventsStruct layout");
#endif

// Floats travel through FFMixed as their IEEE-754 bit pattern.
inline uint32 floatBits(float value) {
    // Copying the bytes instead of casting a pointer keeps the reinterpretation within defined
    // behaviour; for example 1.0f becomes 0x3F800000.
    uint32 bits;
    static_assert(sizeof(bits) == sizeof(value), "float must be 32-bit");
    __builtin_memcpy(&bits, &value, sizeof(bits));
    return bits;
}
// The inverse of floatBits, so floatFromBits(floatBits(x)) returns x bit for bit, NaNs included.
inline float floatFromBits(uint32 bits) {
    float value;
    __builtin_memcpy(&value, &bits, sizeof(value));
    return value;
}

// FFMixed from a 32-bit value, with the upper half of the pointer zeroed on
// 64-bit, as hosts compare whole words.
inline FFMixed mixedFromUInt(uint32 value) {
    FFMixed mixed;
    // Writing the pointer member first clears all 8 bytes; the 32-bit store then overwrites only
    // the first 4, so the other 4 stay zero.
    mixed.PointerValue = nullptr;
    mixed.UIntValue = value;
    return mixed;
}
inline FFMixed mixedFromPointer(const void* pointer) {
    FFMixed mixed;
    // FFMixed has only a non-const pointer member, so constness is dropped here; results passed
    // this way include the const parameter name strings.
    mixed.PointerValue = const_cast<void*>(pointer);
    return mixed;
}

using PlugMainFunc = FFMixed (*)(uint32 functionCode, FFMixed inputValue, void* instanceId);
using LogCallbackFunc = void (*)(const char*);
using SetLogCallbackFunc = void (*)(LogCallbackFunc);

}  // namespace ffgl
