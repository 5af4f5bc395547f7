// The upscaling blit: a reduced-scale scene stretched bilinearly over the
// host's viewport in the host's framebuffer. Its program is compiled the
// first time a reduced scale needs it; a failure keeps reduced scales off
// (the main pass draws at full size) until GL release.
#pragma once

#include "ffgl/RenderTarget.h"
#include "ffgl/ShaderProgram.h"
#include "pipeline/PassRunner.h"

namespace orin {

class UpscalingBlitStage {
public:
    // Compiles the program on first need; true when it is ready.
    bool ensureProgram();
    void release();

    void run(const ffgl::RenderTarget& scene, PassRunner& passes);

private:
    ffgl::ShaderProgram program_;
    bool programFailed_ = false;
};

}  // namespace orin
