// Offscreen scene targets shared by all plugin instances of one GL context.
//
// Instances rendering at the same reduced size in the same context draw their
// main passes into one shared texture in turn: its content never has to
// outlive one instance's frame, because each use clears it first. Records are
// reference counted; each instance holds at most one reference per slot.
//
// The pool itself is plain bookkeeping; making and freeing the GL target is
// delegated, so the rules can be tested without a GL context.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ffgl/RenderTarget.h"

namespace orin {

struct SceneTargetRecord {
    const void* context = nullptr;
    int width = 0;
    unsigned height = 0;
    GLenum internalFormat = GL_RGBA8;
    int references = 1;
    bool targetExists = false;  // creation succeeded and not released since
    ffgl::RenderTarget target;
};

// An instance's hold on one pool record.
struct SceneTargetSlot {
    SceneTargetRecord* record = nullptr;
    const ffgl::RenderTarget* target() const { return record ? &record->target : nullptr; }
};

class SceneTargetPool {
public:
    using CreateTarget = std::function<bool(ffgl::RenderTarget&, int width, int height)>;
    using ReleaseTarget = std::function<void(ffgl::RenderTarget&)>;
    using CurrentContext = std::function<const void*()>;

    SceneTargetPool(CreateTarget create, ReleaseTarget release, CurrentContext currentContext);

    // Makes `slot` hold a w x h GL_RGBA8 target of the current context,
    // sharing an existing one when possible. False when none can be had.
    bool acquire(SceneTargetSlot& slot, int width, int height);
    // Drops the slot's reference; the target goes with its last holder.
    void release(SceneTargetSlot& slot);

    size_t recordCount() const { return records_.size(); }

private:
    CreateTarget create_;
    ReleaseTarget release_;
    CurrentContext currentContext_;
    std::vector<std::unique_ptr<SceneTargetRecord>> records_;
};

// The process-wide pool, on real GL targets keyed by the current context.
SceneTargetPool& sceneTargetPool();

bool AcquireSceneTarget(SceneTargetSlot& slot, int width, int height);
void ReleaseSceneTarget(SceneTargetSlot& slot);

}  // namespace orin
