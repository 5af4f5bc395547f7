// What the fake effect module records about the host's calls, read by the
// host tests through extra exported functions.
#pragma once

#include <cstdint>

#include "ffgl/FFGLTypes.h"

namespace fake_effect {

// The fake's parameters, in order.
enum Parameter : std::uint32_t { kGain = 0, kPalette = 1, kMisbehave = 2, kParameterCount = 3 };

// Faults the fake commits in PROCESS_OPENGL when Misbehave selects them.
enum Misbehaviour : std::uint32_t {
    kNone,
    kLeaveTexture,       // texture bound on unit 3, unit 3 left active
    kLeaveProgram,       // program left in use
    kLeaveBlend,         // blend left on
    kChangeViewport,     // viewport changed
    kUnbindFramebuffer,  // framebuffer 0 bound
    kRaiseGLError,       // binds a texture name that was never generated
    kLeakTexture,        // a texture made and never deleted
    kMisbehaviourCount,
};

struct ProcessRecord {
    std::int32_t drawFramebuffer = -1;  // bindings seen on entry to PROCESS_OPENGL
    std::int32_t readFramebuffer = -1;
    std::int32_t viewport[4] = {};
    std::uint32_t hostFbo = 0;
    std::uint32_t numInputs = 0;
    ffgl::FFGLTextureStruct input = {};
    bool timeSet = false;
    double time = 0;
    float bpm = 0, barPhase = 0;
    float values[kParameterCount] = {};
};

}  // namespace fake_effect

extern "C" {
// The fake appends every function code it receives to `codes` (up to
// `capacity`) and counts them in `*count`. Pass nulls to stop.
using FakeAttachCallLogFunc = void (*)(std::uint32_t* codes, std::uint32_t capacity, std::uint32_t* count);
// The last PROCESS_OPENGL of any instance.
using FakeLastProcessFunc = const fake_effect::ProcessRecord* (*)();
}
