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
    static constexpr int kMaxLayers = 5;

    explicit TemporalField(GLenum format, int layers = 1);
    TemporalField(const TemporalField&) = delete;
    TemporalField& operator=(const TemporalField&) = delete;

    // (Re)creates every member at width x height and arms the warm-up.
    // False, holding nothing, when a creation failed.
    bool allocate(int width, int height);
    // (Re)creates one layer's pair at a size and format of its own, for
    // histories whose layers differ; arms the warm-up. False, holding
    // nothing in that layer, when a creation failed.
    bool allocateLayer(int layer, int width, int height, GLenum format);
    void release();

    bool ready() const;
    // The size of layer 0.
    int width() const { return layers_[0][0].width(); }
    int height() const { return layers_[0][0].height(); }

    const ffgl::RenderTarget& newest(int layer = 0) const { return layers_[layer][index_]; }
    const ffgl::RenderTarget& next(int layer = 0) const { return layers_[layer][index_ ^ 1]; }
    // Pair member 0 or 1 of a layer, and which member next() is, for a pass
    // that keeps its own framebuffers over several layers' members.
    const ffgl::RenderTarget& member(int layer, int which) const { return layers_[layer][which]; }
    int nextMember() const { return index_ ^ 1; }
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
};

}  // namespace orin
