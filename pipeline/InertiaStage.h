// The inertia low-pass: for large outputs the spring displacement is
// low-passed once per frame at field resolution into one target, bound as
// "inertiaField", instead of nine taps per output pixel in the main pass.
// The target starts cleared, so a frame that binds it before any pass has
// written it reads no displacement. The low-pass itself joins this stage.
#pragma once

#include "ffgl/RenderTarget.h"

namespace orin {

class InertiaStage {
public:
    bool allocate(int width, int height) {
        if (!inertia_.create(width, height, GL_RGBA16F)) return false;
        inertia_.clear();
        return true;
    }
    bool ready() const { return inertia_.ready(); }
    void release() { inertia_.release(); }

    const ffgl::RenderTarget& inertiaField() const { return inertia_; }

private:
    ffgl::RenderTarget inertia_;
};

}  // namespace orin
