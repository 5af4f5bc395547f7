// The history of a temporal pass: a ping-pong pair of targets per layer and
// the pass's warm-up counter. Each frame the pass reads newest() (the
// previous result), draws into next(), and advance() then makes that the
// newest and counts one frame of warm-up down. All layers share one index, so
// a pass that writes several results per frame keeps them in step.
//
// A new allocation arms the warm-up (for two frames the pass ignores its
// history) and starts every member cleared to transparent black, so that no
// pass ever samples undefined memory. Releasing keeps the index and the
// warm-up counter: the next allocation re-arms what matters.
#pragma once

#include <array>

#include "ffgl/RenderTarget.h"
#include "pipeline/FrameMath.h"

namespace orin {

class TemporalField {
public:
    static constexpr int kMaxLayers = 2;

    explicit TemporalField(GLenum format, int layers = 1);
    TemporalField(const TemporalField&) = delete;
    TemporalField& operator=(const TemporalField&) = delete;

    // (Re)creates every member at width x height and arms the warm-up.
    // False, holding nothing, when a creation failed.
    bool allocate(int width, int height);
    void release();

    bool ready() const;
    int width() const { return width_; }
    int height() const { return height_; }

    const ffgl::RenderTarget& newest(int layer = 0) const { return layers_[layer][index_]; }
    const ffgl::RenderTarget& next(int layer = 0) const { return layers_[layer][index_ ^ 1]; }
    // The pass has drawn every layer's next(): those are the newest now.
    void advance() {
        index_ ^= 1;
        warmUp.countDrawn();
    }

    WarmUpCounter warmUp;

private:
    GLenum format_;
    int layerCount_;
    std::array<std::array<ffgl::RenderTarget, 2>, kMaxLayers> layers_;
    int index_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace orin
