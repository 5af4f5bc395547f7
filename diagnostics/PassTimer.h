// GPU time of the frame's eight pass groups, for tuning: each group is a
// bracket, "stab", "fields", "hist", "pre", "state", "main", "blit",
// "debris" in frame order. Beginning a bracket ends the one running; the
// frame's last bracket ends at passTimerEndFrame, which waits for the GPU,
// adds the times up, and every 30 frames prints their averages:
//
//   passes ms: stab 0.412 fields 3.101 hist 0.002 ... debris 0.003
//
// One timer serves the whole process (every instance adds into the same
// sums). Its queries live as long as the process, one set of eight per GL
// context it has timed in, made at that context's first timed frame, so a
// host that alternates contexts every frame does not make new ones each
// time. At the start of each frame it asks whether one of its names is
// still a query; when not (the host destroyed its context and got a new one
// under the same handle), it makes the set again. It is on when the
// environment variable "FX_PASS_TIMES" exists, whatever its value, when the
// library is loaded; later changes to the environment have no effect. Off,
// it does nothing at all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ffgl/GL.h"

namespace orin {

enum PassBracket : int {
    kBracketStab = 0,
    kBracketFields,
    kBracketHist,
    kBracketPre,
    kBracketState,
    kBracketMain,
    kBracketBlit,
    kBracketDebris,
    kBracketCount
};

class PassTimer {
public:
    static constexpr int kFramesPerLine = 30;

    // `out`: where the lines go.
    PassTimer(bool enabled, std::FILE* out);
    bool enabled() const { return enabled_; }

    void begin(int bracket);
    void endFrame();

private:
    // Query names mean something only in the context that made them.
    struct ContextQueries {
        const void* context = nullptr;
        std::array<GLuint, kBracketCount> names{};
        unsigned begun = 0;  // bit k: names[k] has been begun, so it is a query object
    };
    // Selects (or makes) the current context's queries; a context switch
    // drops what the previous context's frame left unread.
    void useContext(const void* context);
    // Makes the current context's queries again if they are gone.
    void renewLostQueries();

    bool enabled_;
    std::FILE* out_;
    std::vector<ContextQueries> contexts_;
    const void* context_ = nullptr;
    std::size_t current_ = 0;  // index of the current context's queries
    bool pending_[kBracketCount] = {};
    int active_ = -1;
    double sumsMs_[kBracketCount] = {};
    std::int64_t frames_ = 0;
};

// The process's timer, switched by "FX_PASS_TIMES" at load, printing to the
// standard error stream.
PassTimer& processPassTimer();
inline void passTimerBegin(int bracket) { processPassTimer().begin(bracket); }
inline void passTimerEndFrame() { processPassTimer().endFrame(); }

}  // namespace orin
