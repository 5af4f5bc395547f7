#include "diagnostics/PassTimer.h"

#include <algorithm>

#include "ffgl/Platform.h"

namespace orin {
namespace {

bool passTimesRequested() {
    bool found = false;
    ffgl::platform::environmentValue("FX_PASS_TIMES", &found);
    return found;
}

// Made when the library is loaded, so the switch is read then and only then.
PassTimer gProcessPassTimer(passTimesRequested(), stderr);

}  // namespace

PassTimer& processPassTimer() { return gProcessPassTimer; }

PassTimer::PassTimer(bool enabled, std::FILE* out) : enabled_(enabled), out_(out) {}

void PassTimer::begin(int bracket) {
    if (!enabled_ || bracket < 0 || bracket >= kBracketCount) return;
    const void* context = ffgl::platform::currentGLContext();
    if (context_ != context) useContext(context);
    if (active_ >= 0) glEndQuery(GL_TIME_ELAPSED);
    glBeginQuery(GL_TIME_ELAPSED, queries_[bracket]);
    pending_[bracket] = true;
    active_ = bracket;
}

void PassTimer::useContext(const void* context) {
    context_ = context;
    active_ = -1;
    for (bool& pending : pending_) pending = false;
    for (ContextQueries& known : contexts_) {
        if (known.context != context) continue;
        // A context destroyed and a new one made at the same address has
        // none of these names: make them again there.
        const bool alive = std::any_of(known.names.begin(), known.names.end(),
                                       [](GLuint name) { return glIsQuery(name) == GL_TRUE; });
        if (!alive) glGenQueries(kBracketCount, known.names.data());
        queries_ = known.names.data();
        return;
    }
    ContextQueries fresh;
    fresh.context = context;
    glGenQueries(kBracketCount, fresh.names.data());
    contexts_.push_back(fresh);
    queries_ = contexts_.back().names.data();
}

void PassTimer::endFrame() {
    if (!enabled_ || context_ == nullptr) return;
    if (active_ >= 0) glEndQuery(GL_TIME_ELAPSED);
    active_ = -1;
    for (int k = 0; k < kBracketCount; ++k) {
        if (!pending_[k]) continue;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(queries_[k], GL_QUERY_RESULT, &nanoseconds);  // waits for the GPU
        sumsMs_[k] += static_cast<double>(nanoseconds) / 1000000.0;
        pending_[k] = false;
    }
    if (++frames_ % kFramesPerLine != 0) return;
    const double n = kFramesPerLine;
    std::fprintf(out_,
                 "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n",
                 sumsMs_[0] / n, sumsMs_[1] / n, sumsMs_[2] / n, sumsMs_[3] / n, sumsMs_[4] / n, sumsMs_[5] / n,
                 sumsMs_[6] / n, sumsMs_[7] / n);
    std::fflush(out_);
    for (double& sum : sumsMs_) sum = 0.0;
}

}  // namespace orin
