// The "stab" stage: the input's alpha matte smoothed over time at the
// input's own resolution (reduced with the render scale), and, when motion
// reveal is on, the reveal history built from consecutive stabilised frames.
// Once it has run, every later pass samples the stabilised copy instead of
// the host's input.
//
// Both histories start cleared at allocation. Stabilisation and reveal each
// re-arm their warm-up when they start after a frame without them; the
// reveal history is dropped whenever the stabilised pair is reallocated. The
// reveal program is compiled on first need; if it fails, reveal stays off
// until GL release while stabilisation goes on.
#pragma once

#include "ffgl/ShaderProgram.h"
#include "pipeline/Frame.h"
#include "pipeline/PassRunner.h"
#include "pipeline/TemporalField.h"

namespace orin {

class InputStabilisationStage {
public:
    bool init();
    void release();

    // Runs the stage. Returns the stabilised input every later pass samples,
    // or the host's input when the stabilised pair could not be created
    // (the next frame tries again). `frameDt`: the previous frame's.
    GLuint run(const Frame& frame, float frameDt, PassRunner& passes);
    // A frame without stabilisation: both histories restart when it resumes.
    void sitOut();

    const TemporalField& stabilisedInput() const { return stabilised_; }
    const TemporalField& revealField() const { return reveal_; }

private:
    bool ensureStabilisedPair(int width, int height);
    bool ensureRevealResources();
    void runRevealHistory(const Frame& frame, float frameDt, PassRunner& passes);

    // Two variants of the stabilisation program: the input sampled at uv
    // (kInputSampled), or read texel for texel when the target has its size
    // (kInputSameSize), which gives the same bytes for less work.
    struct StabiliseProgram {
        ffgl::ShaderProgram program;
        ffgl::Uniform amin, warm;
    };
    enum { kInputSampled, kInputSameSize };
    StabiliseProgram stabilise_[2];
    ffgl::ShaderProgram revealProgram_;
    bool revealProgramFailed_ = false;
    struct {
        ffgl::Uniform texel, thr, decay, warm;
    } revealUniforms_;

    TemporalField stabilised_{GL_RGBA8};
    TemporalField reveal_{GL_RGBA8};
    bool stabilisedLastFrame_ = false;
    bool revealedLastFrame_ = false;
};

}  // namespace orin
