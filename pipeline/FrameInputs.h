// What the effect framework hands the frame pipeline: the effect's
// configuration, fixed when the effect is constructed, and once per frame one
// plain value with everything the frame reads from the host (parameter
// values, clock, viewport, input texture). The pipeline never looks a
// parameter up itself.
#pragma once

#include "ffgl/FFGLTypes.h"

namespace orin {

// Fixed by the effect's configuration.
struct EffectConfig {
    int defaultMaterial = 0;           // debris material row used by "Auto", 0..9
    bool motionFieldEnabled = false;   // the motion field is computed and bound
    bool motionRevealEnabled = false;  // the wrapper's motion reveal exists
    bool genericInertia = false;       // the wrapper displaces the whole effect
};

// The parameter values a frame reads, filled from the framework's
// parameters (framework/FrameworkParameters.cpp, one row per member). Each
// member starts at the value the frame uses when the effect has no such
// parameter; this is the one place those fallbacks are written, and they
// are the defaults the host is shown where that table gives none of its own.
struct FrameParameters {
    float maskSource = 0.0f;    // 0 alpha, 1 luma key
    float scope = 1.0f;         // 0 full frame, 1 person
    float lumaKey = 0.12f;      // luma-key threshold
    float edgeSmooth = 0.8f;    // temporal smoothing of the input's matte and the mask
    float motionMode = 0.0f;    // 1 shows the effect only where the picture moves
    float motion = 1.0f;        // strength of that reveal
    float motionSens = 0.6f;    // motion sensitivity
    float motionDecay = 0.92f;  // per-frame fade of the motion history
    float inertia = 1.0f;       // strength of the body's spring lag
    float renderScale = 0.0f;   // 0 auto, 1 full, 2 75%, 3 50%
    float material = 0.0f;      // 0 none (the debris layer is off), 1 auto, 2.. a row
    float debris = 0.0f;        // how readily pieces break off
    float collide = 1.0f;       // collision strength of the pieces
    float ground = 1.0f;        // below 0.5 the pieces have no floor
};

struct FrameInputs {
    // The host's first input texture; null when the host sent none.
    const ffgl::FFGLTextureStruct* input = nullptr;
    FrameParameters parameters;
    // The viewport the host last gave (initialisation or resize); the
    // analysis fields take their aspect ratio from it.
    int viewportWidth = 0;
    int viewportHeight = 0;
    double hostTime = 0.0;  // seconds, as last sent through set-time
    float barPhase = 0.0f;  // 0..1 through the host's bar
};

// The effect's own code, called by the frame at fixed points. A hook hands
// back framebuffer bindings and viewport as it found them (the scoped
// bindings do); it may leave any program, texture unit or vertex array
// bound.
class FrameHooks {
public:
    virtual void fieldsReady() = 0;     // after the field passes
    virtual void beforeMainDraw() = 0;  // main program current, every framework input bound
    virtual void afterMainDraw() = 0;   // right after the main draw, before unbinding

protected:
    ~FrameHooks() = default;
};

}  // namespace orin
