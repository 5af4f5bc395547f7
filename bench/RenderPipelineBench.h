// orin-footage-bench --render: what orin-render costs per frame around the
// effect, at one size (default 1920x1080), in one run:
//   - the effect's median frame (PROCESS_OPENGL + glFinish, a new picture
//     each frame, upload excluded), measured in this process;
//   - each stage of a frame done one after the other on one thread
//     (decode, conversion, upload, effect, read-back, conversion, encode or
//     PNG compression), from the same library calls the tool makes;
//   - orin-render itself, run as a child process on an H.264 clip into
//     H.264 and into a PNG folder: its warm cost per frame (a long run
//     minus a short run, divided by the frames between) and that cost over
//     the effect's median;
//   - the peak resident memory of a short and a long run.
#pragma once

#include <string>
#include <vector>

namespace orin::bench {

// Runs the benchmark with the arguments after --render; prints the tables
// on standard output. Returns the process exit status.
int runRenderPipelineBench(const std::vector<std::string>& args);

}  // namespace orin::bench
