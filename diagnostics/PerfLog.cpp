/*
 * Measures each logged frame's CPU time from the world's clock between frameBegin and frameEnd,
 * and its GPU time from a start and an end timestamp query in one of four ring slots. Results are
 * read only when they are ready, so a slot may be read several frames later. Sums and maxima build
 * up over a window and are appended as one line when it closes, then reset.
 */
#include "diagnostics/PerfLog.h"

#include <algorithm>

#include "ffgl/Platform.h"
#include "ffgl/ReleaseCheck.h"

namespace orin {

namespace {
constexpr double kCheckPeriod = 3.0;   // seconds between looks at the switches
constexpr double kWindow = 5.0;        // seconds a line covers
constexpr double kClockJump = 10.0;    // a next scan this far ahead means the clock went back
}  // namespace

const PerfSwitchScan::Result& PerfSwitchScan::check(PerfLogWorld& world, double now) {
    // Reuses the cached result until the next scan is due; a next scan more than 10 seconds ahead
    // can only come from the clock moving back, so that case rescans too.
    if (now < nextScan_ && nextScan_ - now <= kClockJump) return result_;
    nextScan_ = now + kCheckPeriod;
    result_.on = world.perfVariableSet();
    result_.folder.clear();
    const std::vector<std::string>& candidates = world.candidateFolders();
    const std::vector<std::string>& markers = world.candidateMarkers();
    // The first marker found wins and turns logging on even without the variable; the log then
    // goes into that marker's folder.
    for (std::size_t i = 0; i < candidates.size() && i < markers.size(); ++i) {
        if (world.exists(markers[i])) {
            result_.on = true;
            result_.folder = candidates[i];
            return result_;
        }
    }
    // Only the variable: the first candidate, or the current directory.
    if (result_.on && !candidates.empty()) result_.folder = candidates.front();
    return result_;
}

PerfSwitchScan& processPerfSwitchScan() {
    static PerfSwitchScan scan;
    return scan;
}

PerfLog::PerfLog() : PerfLog(systemPerfLogWorld(), processPerfSwitchScan()) {}

PerfLog::PerfLog(PerfLogWorld& world, PerfSwitchScan& scan) : world_(world), scan_(scan) {}

PerfLog::~PerfLog() { ffgl::checkReleased(generated_, "PerfLog"); }

void PerfLog::frameBegin() {
    const double now = world_.now();
    // nextCheck_ starts at 0, so the first frame always checks. Switched off, the instance returns
    // at once and leaves any queries in flight for a later frame.
    if (now >= nextCheck_) {
        nextCheck_ = now + kCheckPeriod;
        const PerfSwitchScan::Result& switches = scan_.check(world_, now);
        folder_ = switches.folder;
        if (!switches.on) {
            enabled_ = false;
            return;
        }
        // Only a switch from off to on starts a fresh window, so sums from before the pause are
        // not reported.
        if (!enabled_) startWindow(now);
        enabled_ = true;
    } else if (!enabled_) {
        return;
    }

    frameStart_ = now;
    if (!generated_) {
        context_ = ffgl::platform::currentGLContext();
        glGenQueries(2 * kSlots, queries_);
        generated_ = true;
        for (bool& pending : pending_) pending = false;
        ring_ = 0;
    }
    harvestFinishedSlots();
    // A slot still waiting for its end stamp gets no new start stamp. With four frames already in
    // flight, this frame takes no GPU sample, and frameEnd leaves the ring where it is.
    if (!pending_[ring_]) glQueryCounter(queries_[2 * ring_], GL_TIMESTAMP);
}

// Reads the slots whose end stamp has arrived, without waiting for the rest.
void PerfLog::harvestFinishedSlots() {
    for (int s = 0; s < kSlots; ++s) {
        if (!pending_[s]) continue;
        GLint available = GL_FALSE;
        glGetQueryObjectiv(queries_[2 * s + 1], GL_QUERY_RESULT_AVAILABLE, &available);
        if (available != GL_TRUE) continue;
        GLuint64 begin = 0, end = 0;
        glGetQueryObjectui64v(queries_[2 * s], GL_QUERY_RESULT, &begin);
        glGetQueryObjectui64v(queries_[2 * s + 1], GL_QUERY_RESULT, &end);
        pending_[s] = false;
        if (begin >= end) continue;
        const double gpu = static_cast<double>(end - begin) / 1000000.0;
        ++gpuSamples_;
        gpuTotal_ += gpu;
        gpuMax_ = std::max(gpuMax_, gpu);
    }
}

void PerfLog::frameEnd(int width, int height, float renderScale) {
    if (!enabled_) return;
    const double now = world_.now();
    if (!pending_[ring_]) {
        glQueryCounter(queries_[2 * ring_ + 1], GL_TIMESTAMP);
        pending_[ring_] = true;
        ring_ = (ring_ + 1) % kSlots;
    }
    const double cpu = (now - frameStart_) * 1000.0;
    ++frames_;
    cpuTotal_ += cpu;
    cpuMax_ = std::max(cpuMax_, cpu);
    if (now < nextWrite_) return;
    writeLine(now, width, height, renderScale);
    startWindow(now);
}

void PerfLog::writeLine(double now, int width, int height, float renderScale) {
    const double elapsed = std::max(now - windowStart_, 0.001);
    std::FILE* file = world_.openForAppend(folder_ + "perf.log");
    if (!file) return;  // a missing folder drops the line
    const std::string stamp = world_.localTimeStamp();
    const std::string name = world_.pluginName().substr(0, 16);
    // A window with no finished GPU pair prints -1 as its GPU mean. Dividing the CPU total by at
    // least 1 frame keeps an empty window from dividing by zero.
    std::fprintf(file,
                 "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n",
                 stamp.c_str(), name.c_str(), width, height, static_cast<double>(renderScale) * 100.0,
                 frames_ / elapsed, gpuSamples_ > 0 ? gpuTotal_ / gpuSamples_ : -1.0, gpuMax_,
                 cpuTotal_ / std::max(frames_, 1), cpuMax_);
    std::fclose(file);
}

void PerfLog::startWindow(double now) {
    nextWrite_ = now + kWindow;
    windowStart_ = now;
    cpuTotal_ = cpuMax_ = gpuTotal_ = gpuMax_ = 0.0;
    frames_ = gpuSamples_ = 0;
}

void PerfLog::releaseGL() {
    // Queries are deleted only in the context that made them; elsewhere their names are just
    // dropped, and the next logged frame generates new ones.
    if (generated_ && context_ == ffgl::platform::currentGLContext()) glDeleteQueries(2 * kSlots, queries_);
    context_ = nullptr;
    for (GLuint& query : queries_) query = 0;
    generated_ = false;
    for (bool& pending : pending_) pending = false;
}

}  // namespace orin
