// The debris layer as the frame sees it: pieces broken off the finished
// picture where the performer moves, simulated and drawn over it. The frame
// asks it once per frame, before the main pass, whether it runs; when it
// does, the main pass draws into the layer's offscreen picture and the
// layer's passes then write the frame's final output into the host's
// framebuffer, in place of the upscaling blit. The layer itself lives in
// debris/; the frame knows it only through this interface.
#pragma once

#include "ffgl/RenderTarget.h"
#include "pipeline/Frame.h"
#include "pipeline/PassRunner.h"

namespace orin {

// The fields the simulation reads, this frame's newest.
struct DebrisFields {
    GLuint maskField = 0;
    GLuint motionField = 0;  // the mask field again when there is no motion field
    GLuint physicsField = 0;
};

class DebrisLayer {
public:
    // Whether this frame has debris, from its parameters and whether the
    // layer's resources can be had at the scaled output size. When it has,
    // the offscreen picture the main pass draws into; else null.
    virtual const ffgl::RenderTarget* prepare(const Frame& frame) = 0;
    // The simulation, the atlas and the final picture into the host's
    // framebuffer at the host viewport. Only after prepare() gave a picture.
    // `frameDt`: this frame's time step.
    virtual void run(const Frame& frame, const DebrisFields& fields, float frameDt, PassRunner& passes) = 0;
    // GL release: every program, texture and pooled reference goes.
    virtual void release() = 0;

protected:
    ~DebrisLayer() = default;
};

}  // namespace orin
