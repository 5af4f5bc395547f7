// Per-instance performance log: every 5 seconds one line with the frame
// rate, the GPU and CPU time per frame, the output size and the render scale,
// appended to "perf.log":
//
//   2026-12-13 21:04:05  Orin Petalfall       1920x1080  scale 100%   59.9 fps  gpu   4.12 ms (max   6.30)  cpu  0.41 ms (max  0.90)
//
// It is on while the environment variable "FX_PERF" exists or a marker file
// "perf_on" sits in one of the candidate folders (the documents folder's
// "OrinFX", ...), checked every 3 seconds, so a running show can switch it
// on and off. The log goes next to the marker (or into the first candidate
// folder). GPU time comes from timestamp queries read only when they are
// ready, never waiting; up to four frames are in flight.
#pragma once

#include <string>

#include "diagnostics/PerfLogWorld.h"
#include "ffgl/GL.h"

namespace orin {

// Whether logging is on, and where: one scan of the environment and the
// candidate folders serves every instance for 3 seconds.
class PerfSwitchScan {
public:
    struct Result {
        bool on = false;
        std::string folder;  // ends in a separator; empty: the current directory
    };
    // The scan's result, scanning again when the last scan is 3 seconds old
    // or the clock has jumped back.
    const Result& check(PerfLogWorld& world, double now);

private:
    Result result_;
    double nextScan_ = 0.0;
};

// The scan shared by every instance of the process.
PerfSwitchScan& processPerfSwitchScan();

class PerfLog {
public:
    // The system's clock, environment and files, and the process's scan.
    PerfLog();
    PerfLog(PerfLogWorld& world, PerfSwitchScan& scan);
    // Only checks that releaseGL() ran (ffgl/ReleaseCheck.h).
    ~PerfLog();
    PerfLog(const PerfLog&) = delete;
    PerfLog& operator=(const PerfLog&) = delete;

    // Right after the host viewport is read, before anything is drawn.
    void frameBegin();
    // Last of all in the frame: the output (host viewport) size and the
    // render scale of the frame.
    void frameEnd(int width, int height, float renderScale);
    // GL release: deletes the instance's queries (in another context only
    // drops their names); they come back at the next logged frame.
    void releaseGL();

    bool enabled() const { return enabled_; }
    bool queriesGenerated() const { return generated_; }

private:
    static constexpr int kSlots = 4;

    void startWindow(double now);
    void harvestFinishedSlots();
    void writeLine(double now, int width, int height, float renderScale);

    PerfLogWorld& world_;
    PerfSwitchScan& scan_;

    bool enabled_ = false;
    bool generated_ = false;
    const void* context_ = nullptr;  // where the queries were made
    GLuint queries_[2 * kSlots] = {};  // slot s: 2s at the frame's start, 2s + 1 at its end
    bool pending_[kSlots] = {};
    int ring_ = 0;

    double nextCheck_ = 0.0;
    double nextWrite_ = 0.0;
    double windowStart_ = 0.0;
    double frameStart_ = 0.0;
    double cpuTotal_ = 0.0, cpuMax_ = 0.0;
    double gpuTotal_ = 0.0, gpuMax_ = 0.0;
    int frames_ = 0;
    int gpuSamples_ = 0;
    std::string folder_;
};

}  // namespace orin
