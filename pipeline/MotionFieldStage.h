// The motion field: a decaying history of where the picture moves, at field
// resolution, bound as "motionField" in the main pass. Its history starts
// cleared to zero with every field allocation, which also arms its warm-up.
// The motion pass that fills it each frame joins this stage.
#pragma once

#include "pipeline/TemporalField.h"

namespace orin {

class MotionFieldStage {
public:
    bool allocate(int width, int height) { return motionField_.allocate(width, height); }
    bool ready() const { return motionField_.ready(); }
    void release() { motionField_.release(); }

    const TemporalField& motionField() const { return motionField_; }

private:
    TemporalField motionField_{GL_RGBA16F};
};

}  // namespace orin
