// Calls into plugMain the way a host makes them: FFMixed arguments built
// with their unused upper bytes zeroed, and the two failure spellings of a
// pointer-returning call.
#pragma once

#include "ffgl/FFGLTypes.h"

namespace orin::winhost {

inline ffgl::FFMixed callPlugin(ffgl::PlugMainFunc plugMain, ffgl::uint32 code, ffgl::uint32 value,
                                void* instance = nullptr) {
    ffgl::FFMixed input;
    input.PointerValue = nullptr;
    input.UIntValue = value;
    return plugMain(code, input, instance);
}

inline ffgl::FFMixed callPlugin(ffgl::PlugMainFunc plugMain, ffgl::uint32 code, const void* pointer,
                                void* instance = nullptr) {
    ffgl::FFMixed input;
    input.PointerValue = const_cast<void*>(pointer);
    return plugMain(code, input, instance);
}

// A pointer answer is a failure when it is NULL or FF_FAIL zero-extended.
inline bool isFailedPointer(const ffgl::FFMixed& answer) {
    return answer.PointerValue == nullptr ||
           answer.PointerValue == reinterpret_cast<void*>(static_cast<std::uintptr_t>(ffgl::FF_FAIL));
}

}  // namespace orin::winhost
