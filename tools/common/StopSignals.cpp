#include "tools/common/StopSignals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace orin::tools {
namespace {

using Clock = std::chrono::steady_clock;

// Read by every thread, written by the signal thread only. A plain load
// of a lock-free atomic: safe even from a signal handler, should one ever
// read it.
std::atomic<int> stopSignalNumber{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag must be lock-free");

// Shared with the signal thread, which outlives main's return: allocated
// once and never destroyed, so that no static destructor pulls it away
// from under that thread at exit.
struct State {
    std::mutex actionsMutex;
    std::map<std::uint64_t, std::function<void()>> actions;
    std::mutex leftoversMutex;
    std::map<std::uint64_t, std::string> leftovers;
    std::atomic<std::uint64_t> nextKey{1};
    std::mutex reportMutex;
    bool reported = false;
    std::string tool = "orin";
    std::atomic<bool> watching{false};
    // When the process is ended if it is still running (time since the
    // clock's epoch, 0: not armed), and how: by the stop signal, else with
    // endStatus.
    std::atomic<Clock::rep> deadline{0};
    std::atomic<int> endStatus{0};
};

State& state() {
    static State* s = new State;
    return *s;
}

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
    return set;
}

void armDeadline(int status) {
    State& s = state();
    const Clock::rep at =
        (Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kStopGraceSeconds)))
            .time_since_epoch()
            .count();
    Clock::rep expected = 0;
    if (s.deadline.compare_exchange_strong(expected, at)) s.endStatus = status;
}

void removeLeftovers() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.leftoversMutex);
    for (const auto& entry : s.leftovers) ::unlink(entry.second.c_str());
    s.leftovers.clear();
}

// Ends the process now: by `signal`'s default action when a stop signal
// ended it, else with exit status `status`.
// `why` is reported unless the run's message was (empty: the tool has
// told its outcome, only its cleanup was left).
[[noreturn]] void endNow(int signal, int status, const std::string& why) {
    removeLeftovers();
    if (!why.empty()) reportOnce(state().tool + ": error: " + why);
    std::fflush(stdout);
    if (signal) {
        std::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(signal);
    }
    ::_exit(signal ? 128 + signal : status);
}

void runStopActions() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.actionsMutex);
    for (auto& entry : s.actions) entry.second();
}

void watch() {
    const sigset_t set = stopSet();
    for (;;) {
        const timespec poll{0, 100 * 1000 * 1000};
        const int signal = ::sigtimedwait(&set, nullptr, &poll);
        if (signal > 0) {
            const int first = stopSignalNumber.load();
            if (first != 0)
                endNow(signal, 0, "interrupted by " + signalName(first) + ", then by " + signalName(signal) +
                                      ": ended without waiting for the run to stop");
            stopSignalNumber = signal;
            runStopActions();
            armDeadline(128 + signal);
            continue;
        }
        const Clock::rep at = state().deadline.load();
        if (at != 0 && Clock::now().time_since_epoch().count() >= at) {
            const int stop = stopSignalNumber.load();
            char seconds[16];
            std::snprintf(seconds, sizeof seconds, "%.0f", kStopGraceSeconds);
            const std::string stalled = std::string("a read or write did not return within ") + seconds +
                                        " s (a stalled file, disk or camera) and was abandoned";
            endNow(stop, state().endStatus.load(), stop ? "interrupted by " + signalName(stop) + "; " + stalled : "");
        }
    }
}

}  // namespace

void catchStopSignals(const char* tool) {
    State& s = state();
    if (s.watching.exchange(true)) return;
    s.tool = tool;
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const sigset_t set = stopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(watch).detach();
}

int stopSignal() { return stopSignalNumber.load(); }

std::string signalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signal);
    }
}

OnStop::OnStop(std::function<void()> action) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.actionsMutex);
    // A stop that came before: the action runs now, as it would have.
    if (stopSignalNumber.load() != 0) action();
    id_ = s.nextKey++;
    s.actions.emplace(id_, std::move(action));
}

OnStop::~OnStop() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.actionsMutex);
    s.actions.erase(id_);
}

std::uint64_t registerLeftover(const std::string& path) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.leftoversMutex);
    const std::uint64_t key = s.nextKey++;
    s.leftovers.emplace(key, path);
    return key;
}

void forgetLeftover(std::uint64_t key) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.leftoversMutex);
    s.leftovers.erase(key);
}

void reportOnce(const std::string& line) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.reportMutex);
    if (s.reported) return;
    s.reported = true;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void endProcessWithin(int status) {
    if (state().watching) armDeadline(status);
}

}  // namespace orin::tools
