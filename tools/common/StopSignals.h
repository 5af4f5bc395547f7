// How a tool stops when asked to (SIGINT, SIGTERM, SIGHUP) or when its
// output goes away (SIGPIPE, SIGXFSZ), so that it always ends with one
// message, leaves no hidden temporary file behind and never hangs.
//
// The stop signals are blocked in every thread and taken by a thread of
// their own (sigwait), which may do what a signal handler may not: close
// the worker queues, remove files, print. The first stop signal sets the
// stop flag and runs the stop actions (closing the queues, so neither the
// GL thread nor a worker waits on the other); the tool then stops at its
// next frame boundary and exits with 128 + the signal. A second stop
// signal, or a tool that has not ended within kStopGraceSeconds of the
// first, is ended at once: the temporary files still registered are
// removed and the signal's default action ends the process. SIGPIPE and
// SIGXFSZ are ignored, so that a write to a closed pipe or past the file
// size limit fails with EPIPE or EFBIG and goes through the error path
// that reports it and cleans up.
//
// A worker blocked in a read or write that does not return (a stalled
// camera, a hung network mount, a FIFO nobody reads) is abandoned with the
// process rather than interrupted: no one way interrupts every such call
// (open() of a FIFO, a camera's ioctl, libpng's stdio writes, FFmpeg's own
// retries on EINTR), while ending the process after a bounded wait works
// for all of them, once the temporary files are removed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orin::tools {

// How long a tool has, after a stop signal or once endProcessWithin() is
// called, to end by itself: ample for finishing a frame and tearing down
// GL on a loaded machine, short next to a hang (a second stop signal ends
// it at once anyway).
constexpr double kStopGraceSeconds = 10.0;

// Blocks the stop signals, ignores SIGPIPE and SIGXFSZ and starts the
// signal thread. Call once, first thing in main, before any other thread
// starts (threads inherit the blocked signals). `tool` prefixes the
// message printed when the signal thread ends the process.
void catchStopSignals(const char* tool);

// The first stop signal received, 0 while none has. From any thread.
int stopSignal();

// "SIGINT", "SIGTERM", "SIGHUP", or "signal N".
std::string signalName(int signal);

// While it exists, `action` runs once on the signal thread when the first
// stop signal arrives (at once if one already has). It must not wait on
// other threads: it closes queues. Destroying the OnStop waits for an
// action running, so the action never runs on objects already gone.
class OnStop {
public:
    explicit OnStop(std::function<void()> action);
    ~OnStop();
    OnStop(const OnStop&) = delete;
    OnStop& operator=(const OnStop&) = delete;

private:
    std::uint64_t id_;
};

// Temporary files removed when the process is ended without its own
// cleanup. registerLeftover returns a key for forgetLeftover; thread-safe.
std::uint64_t registerLeftover(const std::string& path);
void forgetLeftover(std::uint64_t key);

// Prints `line` (with a newline) to standard error unless the run's one
// message has been printed already: the message of a tool that ends and
// the signal thread's, when it ends a stuck tool, are never both shown.
void reportOnce(const std::string& line);

// Ends the process with `status` if it has not ended by itself within
// kStopGraceSeconds (leftover files removed first, nothing more printed):
// called when a tool has reported its outcome and only its cleanup
// remains, which waits for workers that may be blocked. No effect without
// catchStopSignals().
void endProcessWithin(int status);

}  // namespace orin::tools
