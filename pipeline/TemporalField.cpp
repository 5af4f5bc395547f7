/*
 * Allocates and frees the ping-pong pairs of up to kMaxLayers layers; allocate() builds each used
 * layer through allocateLayer(), and ready() checks only the layers in use.
 */
#include "pipeline/TemporalField.h"

#include <algorithm>

namespace orin {

TemporalField::TemporalField(GLenum format, int layers)
    : format_(format), layerCount_(std::clamp(layers, 1, kMaxLayers)) {}

bool TemporalField::allocate(int width, int height) {
    for (int layer = 0; layer < layerCount_; ++layer) {
        if (!allocateLayer(layer, width, height, format_)) {
            // A failure in any layer releases every layer, including those already built.
            release();
            return false;
        }
    }
    return true;
}

bool TemporalField::allocateLayer(int layer, int width, int height, GLenum format) {
    warmUp.arm();
    for (ffgl::RenderTarget& member : layers_[layer]) {
        if (!member.create(width, height, format)) {
            // Both members are released, even one already created and cleared.
            for (ffgl::RenderTarget& created : layers_[layer]) created.release();
            return false;
        }
        member.clear();
    }
    return true;
}

void TemporalField::release() {
    for (auto& layer : layers_)
        for (ffgl::RenderTarget& member : layer) member.release();
}

bool TemporalField::ready() const {
    for (int layer = 0; layer < layerCount_; ++layer)
        for (const ffgl::RenderTarget& member : layers_[layer])
            if (!member.ready()) return false;
    return true;
}

}  // namespace orin
