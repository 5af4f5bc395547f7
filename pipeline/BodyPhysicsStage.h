// The body physics: body velocity from optical flow and an inertial spring
// displacement, at field resolution. Two results per frame, kept in step by
// one shared index: layer 0 holds the spring's velocity, layer 1 ("physField",
// bound in the main pass) the body velocity and displacement. Both start
// cleared to zero with every field allocation, which also arms the warm-up.
// The physics passes that fill them each frame join this stage.
#pragma once

#include "pipeline/TemporalField.h"

namespace orin {

class BodyPhysicsStage {
public:
    static constexpr int kSpringVelocityLayer = 0;
    static constexpr int kPhysicsLayer = 1;

    bool allocate(int width, int height) { return physics_.allocate(width, height); }
    bool ready() const { return physics_.ready(); }
    void release() { physics_.release(); }

    const ffgl::RenderTarget& physicsField() const { return physics_.newest(kPhysicsLayer); }

private:
    TemporalField physics_{GL_RGBA16F, 2};
};

}  // namespace orin
