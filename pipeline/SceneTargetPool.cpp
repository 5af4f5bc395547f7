/*
 * Shares GL_RGBA8 targets between slots through reference-counted records keyed by context and
 * size. acquire() keeps a slot's record if it still fits, otherwise drops it and joins a matching
 * record or creates one. release() frees the target and erases the record when the last reference
 * goes. All GL work goes through the three callbacks given at construction.
 */
#include "pipeline/SceneTargetPool.h"

#include <algorithm>

#include "ffgl/Platform.h"

namespace orin {

SceneTargetPool::SceneTargetPool(CreateTarget create, ReleaseTarget release, CurrentContext currentContext)
    : create_(std::move(create)), release_(std::move(release)), currentContext_(std::move(currentContext)) {}

bool SceneTargetPool::acquire(SceneTargetSlot& slot, int width, int height) {
    const void* context = currentContext_();
    auto matches = [&](const SceneTargetRecord& record) {
        return record.context == context && record.width == width && record.height == static_cast<unsigned>(height) &&
               record.internalFormat == GL_RGBA8 && record.targetExists;
    };
    // A slot already holding a fitting record keeps it without a new reference, so repeated
    // acquires by one slot count once.
    if (slot.record && matches(*slot.record)) return true;
    // The old record is dropped before searching, so a slot moving from 640x360 to 1280x720 gives
    // up its first reference, freeing that target if it was the last.
    release(slot);

    for (auto& record : records_) {
        if (matches(*record)) {
            ++record->references;
            slot.record = record.get();
            return true;
        }
    }

    auto record = std::make_unique<SceneTargetRecord>();
    record->context = context;
    record->width = width;
    record->height = static_cast<unsigned>(height);
    // The record is discarded after release_, so nothing is listed and the slot stays empty.
    if (!create_(record->target, width, height)) {
        release_(record->target);
        return false;
    }
    record->targetExists = true;
    slot.record = record.get();
    records_.push_back(std::move(record));
    return true;
}

void SceneTargetPool::release(SceneTargetSlot& slot) {
    SceneTargetRecord* record = slot.record;
    slot.record = nullptr;
    // A new record starts at 1; with two slots it counts 2, the first release leaves 1, the second
    // reaches 0 and frees the target.
    if (!record || --record->references >= 1) return;
    auto found = std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r.get() == record; });
    if (found == records_.end()) return;
    release_((*found)->target);
    (*found)->targetExists = false;
    records_.erase(found);  // keeps the other records in order
}

SceneTargetPool& sceneTargetPool() {
    static SceneTargetPool pool(
        [](ffgl::RenderTarget& target, int width, int height) { return target.create(width, height, GL_RGBA8); },
        [](ffgl::RenderTarget& target) { target.release(); }, [] { return ffgl::platform::currentGLContext(); });
    return pool;
}

bool AcquireSceneTarget(SceneTargetSlot& slot, int width, int height) {
    return sceneTargetPool().acquire(slot, width, height);
}

void ReleaseSceneTarget(SceneTargetSlot& slot) { sceneTargetPool().release(slot); }

}  // namespace orin
