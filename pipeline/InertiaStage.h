// The inertia low-pass: for outputs above 4,000,000 pixels the spring
// displacement is low-passed once per frame at field resolution into one
// target, bound as "inertiaField", instead of nine taps per output pixel in
// the main pass. The target starts cleared, so a frame that binds it before
// the pass has written it reads no displacement.
#pragma once

#include "ffgl/RenderTarget.h"
#include "ffgl/ShaderProgram.h"
#include "pipeline/Frame.h"
#include "pipeline/PassRunner.h"

namespace orin {

class InertiaStage {
public:
    bool init();
    bool allocate(int width, int height);
    bool ready() const { return inertia_.ready(); }
    void release();

    // Runs only for big outputs with inertia above 0.
    void run(const Frame& frame, const ffgl::RenderTarget& physicsField, PassRunner& passes);
    const ffgl::RenderTarget& inertiaField() const { return inertia_; }

private:
    ffgl::ShaderProgram program_;
    ffgl::Uniform aspYX_;
    ffgl::RenderTarget inertia_;
};

}  // namespace orin
