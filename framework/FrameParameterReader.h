// Reads, once per frame, every parameter value the frame pipeline needs. The
// parameters are found by name once, when the effect has registered them;
// each frame then reads them by index. A parameter the effect does not have
// keeps its fallback (the initial value in FrameParameters).
#pragma once

#include <array>

#include "ffgl/CFFGLPluginManager.h"
#include "pipeline/FrameInputs.h"

namespace orin {

class FrameParameterReader {
public:
    static constexpr int kCount = 14;  // the members of FrameParameters

    // Looks every frame parameter up by name in the registered list.
    void resolve(const ffgl::CFFGLPluginManager& parameters);
    FrameParameters read(const ffgl::CFFGLPluginManager& parameters) const;

private:
    std::array<int, kCount> indices_ = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace orin
