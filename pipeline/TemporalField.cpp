#include "pipeline/TemporalField.h"

#include <algorithm>

namespace orin {

TemporalField::TemporalField(GLenum format, int layers)
    : format_(format), layerCount_(std::clamp(layers, 1, kMaxLayers)) {}

bool TemporalField::allocate(int width, int height) {
    warmUp.arm();
    for (int layer = 0; layer < layerCount_; ++layer) {
        for (ffgl::RenderTarget& member : layers_[layer]) {
            if (!member.create(width, height, format_)) {
                release();
                return false;
            }
            member.clear();
        }
    }
    width_ = width;
    height_ = height;
    return true;
}

void TemporalField::release() {
    for (auto& layer : layers_)
        for (ffgl::RenderTarget& member : layer) member.release();
    width_ = height_ = 0;
}

bool TemporalField::ready() const {
    for (int layer = 0; layer < layerCount_; ++layer)
        for (const ffgl::RenderTarget& member : layers_[layer])
            if (!member.ready()) return false;
    return true;
}

}  // namespace orin
