#include "diagnostics/PassTimer.h"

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
    if (active_ < 0)
        renewLostQueries();  // the frame's first bracket
    else
        glEndQuery(GL_TIME_ELAPSED);
    ContextQueries& queries = contexts_[current_];
    glBeginQuery(GL_TIME_ELAPSED, queries.names[bracket]);
    queries.begun |= 1u << bracket;
    pending_[bracket] = true;
    active_ = bracket;
}

void PassTimer::useContext(const void* context) {
    context_ = context;
    active_ = -1;
    for (bool& pending : pending_) pending = false;
    for (std::size_t i = 0; i < contexts_.size(); ++i) {
        if (contexts_[i].context != context) continue;
        current_ = i;
        return;
    }
    ContextQueries fresh;
    fresh.context = context;
    glGenQueries(kBracketCount, fresh.names.data());
    contexts_.push_back(fresh);
    current_ = contexts_.size() - 1;
}

// A generated name becomes a query object only when it is first begun, so
// only a name begun before can tell: if it is no longer a query, the context
// under this handle has lost the whole set (destroyed and made again, or
// deleted behind our back). One glIsQuery per frame. The old names are not
// deleted: in a new context they may belong to someone else.
void PassTimer::renewLostQueries() {
    ContextQueries& queries = contexts_[current_];
    for (int k = 0; k < kBracketCount; ++k) {
        if (!(queries.begun & (1u << k))) continue;
        if (glIsQuery(queries.names[k]) == GL_TRUE) return;
        glGenQueries(kBracketCount, queries.names.data());
        queries.begun = 0;
        for (bool& pending : pending_) pending = false;
        return;
    }
}

void PassTimer::endFrame() {
    if (!enabled_ || context_ == nullptr) return;
    if (active_ >= 0) glEndQuery(GL_TIME_ELAPSED);
    active_ = -1;
    for (int k = 0; k < kBracketCount; ++k) {
        if (!pending_[k]) continue;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(contexts_[current_].names[k], GL_QUERY_RESULT, &nanoseconds);  // waits for the GPU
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
