// orin-bench: milliseconds per frame of the plugin module and of a
// pass-through reference module, rendered through the headless host at each
// requested size, plus the GL calls each makes per frame. With --against, the
// plugin next to another build of it instead, in alternating blocks.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchOptions.h"
#include "bench/FrameStatistics.h"
#include "host/StandardErrorCapture.h"
#include "bench/GLCallCounter.h"
#include "bench/ModuleImports.h"
#include "bench/PictureDifference.h"
#include "host/OrinHost.h"
#include "tools/common/BarPhase.h"
#include "tools/common/CommandLineFlags.h"
#include "tools/common/EffectClock.h"
#include "tools/common/PluginPath.h"

namespace {

namespace fs = std::filesystem;
using namespace orin::bench;
using namespace orin::host;
using namespace orin::media;
using Clock = std::chrono::steady_clock;

constexpr double kHostFrameSeconds = 1.0 / 60.0;
constexpr std::size_t kMaxWarnings = 10;

struct ModuleUnderTest {
    std::string label;  // file name without extension: "Orin_Petalfall"
    std::string path;
    bool isPlugin = false;  // --param applies to the plugin only
    std::unique_ptr<PluginHost> host;
    std::vector<std::string> uncountedImports;
    // Frames the module has rendered so far in this process: its pass timer
    // counts them all, so measured frames are aligned to its 30-frame lines.
    std::uint32_t framesRendered = 0;
};

// The plugin's pass timer prints the mean of every 30 frames it times.
constexpr std::uint32_t kPassTimerFrames = 30;
constexpr const char* kBracketNames[] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};
using PassTimes = std::array<double, 8>;

struct Measurement {
    std::uint32_t warmupFrames = 0;
    bool settled = false;  // the frame time settled within the warm-up limits
    std::vector<double> frameMs;
    // CPU time of the whole process over the same span (llvmpipe's threads
    // included): other processes on the machine lengthen it far less than
    // the wall clock, so it compares two builds better on a busy machine.
    std::vector<double> cpuMs;
    bool hasPassTimes = false;
    PassTimes passMs{};  // per bracket, mean of the measured frames
    std::vector<double> uploadMs;
    std::vector<std::uint64_t> glCalls;           // per measured frame
    std::vector<std::uint64_t> callsByEntryPoint;  // summed over measured frames
};

// Prints each distinct warning once, at most kMaxWarnings in all.
class Warnings {
public:
    void add(const std::string& line) {
        if (seen_.size() < kMaxWarnings && seen_.insert(line).second)
            std::fprintf(stderr, "orin-bench: warning: %s\n", line.c_str());
    }

private:
    std::set<std::string> seen_;
};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time the process has used so far, every thread included.
double processCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// How busy the machine was: llvmpipe shares the CPUs with everything else.
std::string describeMachine() {
    double load = 0;
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    const bool known = file && std::fscanf(file, "%lf", &load) == 1;
    if (file) std::fclose(file);
    char text[96];
    if (known)
        std::snprintf(text, sizeof text, "%u CPUs, load average %.2f at start", std::thread::hardware_concurrency(),
                      load);
    else
        std::snprintf(text, sizeof text, "%u CPUs", std::thread::hardware_concurrency());
    return text;
}

// Every --param checked against the plugin before the first frame, so that a
// typo fails at once, not after the first module has been measured.
void checkParameters(const PluginHost& host, const std::vector<ParameterAssignment>& parameters) {
    for (const ParameterAssignment& assignment : parameters) {
        const ParameterInfo& parameter = host.parameters().find(assignment.name);
        ParameterTable::validateValue(parameter, ParameterTable::parseValue(parameter, assignment.value));
    }
}

ModuleUnderTest openModule(const std::string& path, bool isPlugin, GLContext& gl) {
    ModuleUnderTest module;
    module.label = fs::path(path).stem().string();
    module.path = path;
    module.isPlugin = isPlugin;
    module.host = PluginHost::open(path, &gl, StateCheck::Off);
    for (const GLImport& import : readGLImports(path))
        if (!GLCallCounter::isCounted(import.name, import.throughGlew))
            module.uncountedImports.push_back(import.name + (import.throughGlew ? " (GLEW pointer)" : ""));
    return module;
}

// The bracket means in a "passes ms: stab ... debris ..." line.
bool parsePassTimes(const std::string& line, PassTimes& times) {
    return std::sscanf(line.c_str(), "passes ms: stab %lf fields %lf hist %lf pre %lf state %lf main %lf blit %lf debris %lf",
                       &times[0], &times[1], &times[2], &times[3], &times[4], &times[5], &times[6], &times[7]) == 8;
}

// Ends a capture of the standard error stream: the last pass-time line goes
// into `into`, every other line back to the stream.
void takePassTimes(StandardErrorCapture& capture, const ModuleUnderTest& module, Measurement& into,
                   Warnings& warnings) {
    into.hasPassTimes = false;
    for (const std::string& line : capture.lines()) {
        if (parsePassTimes(line, into.passMs))
            into.hasPassTimes = true;
        else
            std::fputs(line.c_str(), stderr);  // not ours to swallow
    }
    if (!into.hasPassTimes) warnings.add(module.label + ": no pass-time line from the plugin");
}

// Warm-up limits: a module whose frame time has not settled by then is
// measured anyway, and the row says so.
constexpr std::uint32_t kMaxWarmupFrames = 60;
constexpr double kMaxWarmupSeconds = 30.0;

// One module's instance at one size, with its own input and output, rendering
// the next frame of its sequence on request.
class FrameRunner {
public:
    FrameRunner(ModuleUnderTest& module, FrameSize size, const BenchOptions& options)
        : module_(module),
          size_(size),
          instance_(module.host->instantiate(size.width, size.height)),
          target_(size.width, size.height),
          input_(InputTexture::fromImage(makeDemoFrame(size.width, size.height, 0.0, DemoKind::Alpha))),
          plugMain_(module.host->module().plugMain()) {
        if (module.isPlugin)
            for (const ParameterAssignment& parameter : options.parameters)
                instance_->setParameterFromText(parameter.name, parameter.value);
    }

    ModuleUnderTest& module() { return module_; }

    // Called after each frame with its number (from 0) and the runner.
    std::function<void(std::uint32_t, const FrameRunner&)> afterFrame;
    // The last frame's picture, premultiplied RGBA8 as read back.
    orin::media::Image picture() const { return target_.readImage(); }

    // Renders the next frame; its time goes into `into` unless it is null
    // (the timer's own frames are not worth keeping apart from the rest).
    double render(GLContext& gl, Warnings& warnings, Measurement* into) {
        // PROCESS_OPENGL goes straight to plugMain so that the timed region
        // and the GL call count hold the module's work and nothing of the host's.
        const double seconds = frame_ * kHostFrameSeconds;
        const Image picture = makeDemoFrame(size_.width, size_.height, seconds, DemoKind::Alpha);
        const Clock::time_point uploadStart = Clock::now();
        input_.update(picture);
        glFinish();
        const double uploadMs = millisecondsSince(uploadStart);

        // What a host sends before PROCESS_OPENGL each frame; PROCESS_OPENGL
        // itself is called below, not through the instance's frame.
        using orin::tools::kDefaultBpm;
        const float barPhase = orin::tools::barPhase(seconds, kDefaultBpm);
        instance_->sendFrameSettings(FrameSettings{seconds, float(kDefaultBpm), barPhase});
        glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer());
        glViewport(0, 0, GLsizei(size_.width), GLsizei(size_.height));
        ffgl::FFGLTextureStruct texture = input_.description();
        ffgl::FFGLTextureStruct* textures[] = {&texture};
        ffgl::ProcessOpenGLStruct request{};
        request.numInputTextures = 1;
        request.inputTextures = textures;
        request.HostFBO = target_.framebuffer();
        ffgl::FFMixed argument;
        argument.PointerValue = &request;
        const std::size_t errorsBefore = gl.debugLog().count();

        GLCallCounter::snapshot(countsBefore_);
        const double cpuStart = processCpuMilliseconds();
        const Clock::time_point start = Clock::now();
        const ffgl::FFMixed answer = plugMain_(ffgl::FF_PROCESS_OPENGL, argument, instance_->id());
        GLCallCounter::snapshot(countsAfter_);  // before our own glFinish
        glFinish();
        const double frameMs = millisecondsSince(start);
        const double cpuMs = processCpuMilliseconds() - cpuStart;

        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (answer.UIntValue != ffgl::FF_SUCCESS)
            throw FrameError(module_.label + " at " + std::to_string(size_.width) + "x" +
                             std::to_string(size_.height) + ": " + processFailureText(frame_, answer.UIntValue));
        for (const std::string& text : gl.debugLog().errorTexts(errorsBefore))
            warnings.add(module_.label + ": PROCESS_OPENGL: " + text);
        ++frame_;
        ++module_.framesRendered;
        if (afterFrame) afterFrame(frame_ - 1, *this);
        if (!into) return frameMs;

        into->frameMs.push_back(frameMs);
        into->cpuMs.push_back(cpuMs);
        into->uploadMs.push_back(uploadMs);
        into->callsByEntryPoint.resize(countsAfter_.size());
        std::uint64_t calls = 0;
        for (std::size_t i = 0; i < countsAfter_.size(); ++i) {
            into->callsByEntryPoint[i] += countsAfter_[i] - countsBefore_[i];
            calls += countsAfter_[i] - countsBefore_[i];
        }
        into->glCalls.push_back(calls);
        return frameMs;
    }

    // At least `minimum` frames, then on until the frame time has settled
    // (or the limits are reached). Returns whether it settled.
    bool warmUp(GLContext& gl, Warnings& warnings, std::uint32_t minimum, std::uint32_t* count) {
        std::vector<double> times;
        const Clock::time_point start = Clock::now();
        bool settled = false;
        while (true) {
            times.push_back(render(gl, warnings, nullptr));
            settled = frameTimeSettled(times, minimum);
            if (settled || times.size() >= std::max(kMaxWarmupFrames, minimum) ||
                millisecondsSince(start) > kMaxWarmupSeconds * 1000.0)
                break;
        }
        *count = std::uint32_t(times.size());
        return settled;
    }

    // Renders unmeasured frames until the module's next frame starts a line
    // of its pass timer, so that a line covers exactly the frames measured
    // after it. Adds them to `count`.
    void alignToPassTimer(GLContext& gl, Warnings& warnings, std::uint32_t* count) {
        while (module_.framesRendered % kPassTimerFrames != 0) {
            render(gl, warnings, nullptr);
            ++*count;
        }
    }

private:
    ModuleUnderTest& module_;
    FrameSize size_;
    std::unique_ptr<PluginInstance> instance_;
    HostFramebuffer target_;
    InputTexture input_;
    ffgl::PlugMainFunc plugMain_;
    std::uint32_t frame_ = 0;
    std::vector<std::uint64_t> countsBefore_, countsAfter_;
};

// Both modules at one size. Each is warmed until its frame time settles;
// then their measured frames are interleaved (after each plugin frame an
// even share of the reference's), so that a change in the machine's load
// reaches both medians alike and their ratio stays fair.
std::pair<Measurement, Measurement> measureSize(ModuleUnderTest& plugin, ModuleUnderTest& reference, FrameSize size,
                                                const BenchOptions& options, GLContext& gl, Warnings& warnings) {
    FrameRunner pluginRun(plugin, size, options);
    FrameRunner referenceRun(reference, size, options);
    // Each module's first INSTANTIATE_GL runs glewInit, which reloads the pointers.
    GLCallCounter::hookGlewPointers();

    Measurement pluginResult, referenceResult;
    std::uint32_t pluginFrames = options.frames;
    std::unique_ptr<StandardErrorCapture> passLines;
    if (options.passTimes) {
        pluginFrames = kPassTimerFrames;
        // From the first frame: the warm-up's own lines go to the capture too.
        passLines = std::make_unique<StandardErrorCapture>();
    }
    pluginResult.settled = pluginRun.warmUp(gl, warnings, options.warmup, &pluginResult.warmupFrames);
    if (options.passTimes) pluginRun.alignToPassTimer(gl, warnings, &pluginResult.warmupFrames);
    referenceResult.settled = referenceRun.warmUp(gl, warnings, options.warmup, &referenceResult.warmupFrames);

    const std::uint32_t referenceFrames = std::max(options.referenceFrames, pluginFrames);
    std::uint32_t referenceDone = 0;
    for (std::uint32_t frame = 0; frame < pluginFrames; ++frame) {
        pluginRun.render(gl, warnings, &pluginResult);
        const std::uint32_t share = (referenceFrames * (frame + 1)) / pluginFrames;
        for (; referenceDone < share; ++referenceDone) referenceRun.render(gl, warnings, &referenceResult);
    }

    if (passLines) takePassTimes(*passLines, plugin, pluginResult, warnings);
    for (ModuleUnderTest* module : {&plugin, &reference}) {
        for (const std::string& issue : module->host->issues()) warnings.add(module->label + ": " + issue);
        module->host->clearIssues();
    }
    return {std::move(pluginResult), std::move(referenceResult)};
}

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// One module's side of an alternating run at one size: every measured frame
// in `all`, and the frame times and pass times of each of its blocks.
struct AlternatingSide {
    Measurement all;
    PictureDifference pictures;  // the same on both sides: frame k of one against frame k of the other
    std::vector<std::vector<double>> blocks;
    std::vector<std::vector<double>> cpuBlocks;
    std::vector<PassTimes> blockPassTimes;
};

// Two plugin modules at one size, measured in alternating blocks of the
// same frames: each is warmed until its frame time settles, then block k of
// one runs right next to block k of the other (firstModuleLeads), so that
// the machine's load of the moment weighs on both alike. With pass times a
// block is one 30-frame line of the module's pass timer.
std::array<AlternatingSide, 2> measureAlternating(std::array<ModuleUnderTest*, 2> modules, FrameSize size,
                                                  const BenchOptions& options, GLContext& gl, Warnings& warnings) {
    FrameRunner first(*modules[0], size, options);
    FrameRunner second(*modules[1], size, options);
    const std::array<FrameRunner*, 2> runners = {&first, &second};
    GLCallCounter::hookGlewPointers();

    std::array<AlternatingSide, 2> sides;
    // Frame k of each module against frame k of the other, warm-up frames
    // included: the pictures of the side that is ahead wait for the other's.
    // Not with pass times: on llvmpipe a read-back between two frames spoils
    // the timer of the next frame's first pass group.
    PictureDifference pictures;
    std::array<std::map<std::uint32_t, orin::media::Image>, 2> waiting;
    for (std::size_t i = 0; i < 2 && !options.passTimes; ++i) {
        runners[i]->afterFrame = [&, i](std::uint32_t frame, const FrameRunner& runner) {
            std::map<std::uint32_t, orin::media::Image>& other = waiting[1 - i];
            const auto match = other.find(frame);
            if (match == other.end()) {
                waiting[i].emplace(frame, runner.picture());
                return;
            }
            pictures.add(runner.picture().pixels, match->second.pixels);
            other.erase(match);
        };
    }
    {
        // The warm-up's pass-time lines are not measurements.
        std::unique_ptr<StandardErrorCapture> warmupLines;
        if (options.passTimes) warmupLines = std::make_unique<StandardErrorCapture>();
        for (std::size_t i = 0; i < 2; ++i) {
            Measurement& m = sides[i].all;
            m.settled = runners[i]->warmUp(gl, warnings, options.warmup, &m.warmupFrames);
            if (options.passTimes) runners[i]->alignToPassTimer(gl, warnings, &m.warmupFrames);
        }
        if (warmupLines) {
            Measurement ignored;
            for (const std::string& line : warmupLines->lines())
                if (!parsePassTimes(line, ignored.passMs)) std::fputs(line.c_str(), stderr);
        }
    }

    const std::uint32_t blockFrames = options.passTimes ? kPassTimerFrames : options.frames;
    for (std::uint32_t k = 0; k < options.alternations; ++k) {
        for (std::size_t turn = 0; turn < 2; ++turn) {
            const std::size_t i = (turn == 0) == firstModuleLeads(k) ? 0 : 1;
            AlternatingSide& side = sides[i];
            std::unique_ptr<StandardErrorCapture> passLines;
            if (options.passTimes) passLines = std::make_unique<StandardErrorCapture>();
            const std::size_t blockStart = side.all.frameMs.size();
            for (std::uint32_t frame = 0; frame < blockFrames; ++frame) runners[i]->render(gl, warnings, &side.all);
            side.blocks.emplace_back(side.all.frameMs.begin() + std::ptrdiff_t(blockStart), side.all.frameMs.end());
            side.cpuBlocks.emplace_back(side.all.cpuMs.begin() + std::ptrdiff_t(blockStart), side.all.cpuMs.end());
            if (passLines) {
                Measurement block;
                takePassTimes(*passLines, *modules[i], block, warnings);
                if (block.hasPassTimes) side.blockPassTimes.push_back(block.passMs);
            }
        }
    }
    for (ModuleUnderTest* module : modules) {
        for (const std::string& issue : module->host->issues()) warnings.add(module->label + ": " + issue);
        module->host->clearIssues();
    }
    for (AlternatingSide& side : sides) {
        side.pictures = pictures;
        // Each bracket's mean over the blocks: the pass timer's lines are
        // means already.
        side.all.hasPassTimes = !side.blockPassTimes.empty();
        for (std::size_t b = 0; b < side.all.passMs.size() && side.all.hasPassTimes; ++b) {
            double sum = 0.0;
            for (const PassTimes& times : side.blockPassTimes) sum += times[b];
            side.all.passMs[b] = sum / double(side.blockPassTimes.size());
        }
    }
    return sides;
}

// "57", "55-57" when frames differ, "57+" when some imported entry point
// is not counted, "n/a" when nothing was seen at all.
std::string describeGLCalls(const Measurement& m, const ModuleUnderTest& module) {
    const auto [low, high] = std::minmax_element(m.glCalls.begin(), m.glCalls.end());
    if (*high == 0) return "n/a";
    std::string text = std::to_string(*low);
    if (*high != *low) text += "-" + std::to_string(*high);
    if (!module.uncountedImports.empty()) text += "+";
    return text;
}

// The median stands for the row; min and max show the spread; the ratio is
// the plugin's median over the reference's at the same size, in the same run.
void printRow(const ModuleUnderTest& module, FrameSize size, const Measurement& m, double referenceMedian) {
    const std::string sizeText = std::to_string(size.width) + "x" + std::to_string(size.height);
    const double middle = median(m.frameMs);
    char ratio[32] = "";
    if (referenceMedian > 0.0) std::snprintf(ratio, sizeof ratio, "%.1f", middle / referenceMedian);
    const std::string warmup = std::to_string(m.warmupFrames) + (m.settled ? "" : " (unsettled)");
    std::printf("%-20s %-10s %10.2f %9.2f %9.2f %7zu %7s %13s %16s\n", module.label.c_str(), sizeText.c_str(), middle,
                *std::min_element(m.frameMs.begin(), m.frameMs.end()),
                *std::max_element(m.frameMs.begin(), m.frameMs.end()), m.frameMs.size(), ratio, warmup.c_str(),
                describeGLCalls(m, module).c_str());
    std::fflush(stdout);
}

void printCallDetail(const ModuleUnderTest& module, FrameSize size, const Measurement& m) {
    std::printf("  %s %ux%u, GL calls per frame by entry point:\n", module.label.c_str(), size.width, size.height);
    const std::vector<std::string>& names = GLCallCounter::entryPointNames();
    for (std::size_t i = 0; i < m.callsByEntryPoint.size(); ++i)
        if (m.callsByEntryPoint[i] != 0)
            std::printf("    %-28s %8.1f\n", names[i].c_str(), double(m.callsByEntryPoint[i]) / double(m.glCalls.size()));
}

// A module must leave waiting for the GPU to the host.
void checkNoWaiting(const ModuleUnderTest& module, const Measurement& m, Warnings& warnings) {
    const std::vector<std::string>& names = GLCallCounter::entryPointNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if ((names[i] == "glFinish" || names[i] == "glFlush") && m.callsByEntryPoint[i] != 0)
            warnings.add(module.label + " calls " + names[i] + " inside PROCESS_OPENGL; the ms/frame includes it");
}

// GPU ms per pass group of the plugin next to its frame, per size; and how
// the field stage grows from the smallest output to the largest.
// GPU ms per pass group of the plugin next to its frame, per size, and the
// same groups in multiples of the reference's frame (the ratio column split
// by bracket); and how the "fields" group grows from the smallest output to
// the largest.
struct TimedSize {
    FrameSize size;
    Measurement plugin;
    double referenceMedian = 0.0;
};

void printPassTimes(const std::vector<TimedSize>& timed) {
    std::printf("\nplugin GPU ms per pass group (pass timer, mean of %u frames) next to the median ms/frame;\n"
                "the \"x ref\" rows give the same in multiples of the reference's median frame:\n",
                kPassTimerFrames);
    std::printf("%-10s %-5s", "size", "unit");
    for (const char* name : kBracketNames) std::printf(" %8s", name);
    std::printf(" %10s\n", "frame");
    for (const TimedSize& t : timed) {
        const std::string sizeText = std::to_string(t.size.width) + "x" + std::to_string(t.size.height);
        std::printf("%-10s %-5s", sizeText.c_str(), "ms");
        for (double ms : t.plugin.passMs) std::printf(" %8.3f", ms);
        std::printf(" %10.2f\n", median(t.plugin.frameMs));
        if (!(t.referenceMedian > 0.0)) continue;
        std::printf("%-10s %-5s", "", "x ref");
        for (double ms : t.plugin.passMs) std::printf(" %8.2f", ms / t.referenceMedian);
        std::printf(" %10.2f\n", median(t.plugin.frameMs) / t.referenceMedian);
    }
    if (timed.size() < 2) return;
    auto pixels = [](const FrameSize& size) { return double(size.width) * double(size.height); };
    const auto [smallest, largest] = std::minmax_element(
        timed.begin(), timed.end(), [&](const auto& a, const auto& b) { return pixels(a.size) < pixels(b.size); });
    const double base = smallest->plugin.passMs[1];
    if (base > 0.0 && largest != smallest)
        std::printf("fields at %ux%u: %.2fx its time at %ux%u (the fields are 480 wide at any output)\n",
                    largest->size.width, largest->size.height, largest->plugin.passMs[1] / base,
                    smallest->size.width, smallest->size.height);
}

std::string describePictures(const PictureDifference& d) {
    char text[200];
    if (d.identical())
        std::snprintf(text, sizeof text, "byte for byte the same in all %llu frames", (unsigned long long)d.frames);
    else
        std::snprintf(text, sizeof text, "DIFFER in %llu of %llu frames: %llu of %llu channels, by up to %d/255",
                      (unsigned long long)d.differentFrames, (unsigned long long)d.frames,
                      (unsigned long long)d.differing, (unsigned long long)d.channels, d.largest);
    return text;
}

std::string describeRatios(const std::vector<double>& ratios) {
    std::string text;
    for (double ratio : ratios) {
        char item[16];
        std::snprintf(item, sizeof item, " %.3f", ratio);
        text += item;
    }
    return text;
}

// The two plugins' GPU ms per pass group at one size, and the ratio of each
// bracket.
void printAlternatingPassTimes(FrameSize size, const std::array<AlternatingSide, 2>& sides) {
    const std::string sizeText = std::to_string(size.width) + "x" + std::to_string(size.height);
    std::printf("%-10s %-8s", sizeText.c_str(), "GPU ms");
    for (const char* name : kBracketNames) std::printf(" %8s", name);
    std::printf("\n");
    const char* names[] = {"plugin", "against"};
    for (std::size_t i = 0; i < 2; ++i) {
        std::printf("%-10s %-8s", "", names[i]);
        for (double ms : sides[i].all.passMs) std::printf(" %8.2f", ms);
        std::printf("\n");
    }
    std::printf("%-10s %-8s", "", "ratio");
    for (std::size_t b = 0; b < sides[0].all.passMs.size(); ++b) {
        // Brackets without a pass time next to nothing: their ratio says nothing.
        if (sides[1].all.passMs[b] >= 0.5)
            std::printf(" %8.3f", sides[0].all.passMs[b] / sides[1].all.passMs[b]);
        else
            std::printf(" %8s", "-");
    }
    std::printf("\n");
}

std::string describeParameters(const BenchOptions& options) {
    if (options.parameters.empty()) return "default parameters";
    std::string text;
    for (const ParameterAssignment& p : options.parameters) text += (text.empty() ? "" : ", ") + p.name + "=" + p.value;
    return text;
}

// --against: the plugin and another plugin module, alternately.
int runAgainst(const BenchOptions& options, const std::string& pluginPath) {
    const std::string againstPath = locatePluginModule(options.againstPath, "Orin_Petalfall.so");
    if (options.passTimes) setenv("FX_PASS_TIMES", "1", 1);
    // "time" follows the host time (run() switched the clock), which both
    // modules are given alike, so that their pictures of a frame can be
    // compared.
    GLContextOptions contextOptions;
    contextOptions.debug = false;
    auto gl = GLContext::create(contextOptions);
    std::array<ModuleUnderTest, 2> modules = {openModule(pluginPath, true, *gl), openModule(againstPath, true, *gl)};
    modules[0].label = "plugin";
    modules[1].label = "against";
    for (const ModuleUnderTest& module : modules) checkParameters(*module.host, options.parameters);

    const std::uint32_t blockFrames = options.passTimes ? kPassTimerFrames : options.frames;
    std::printf("orin-bench --against: two plugin modules, each warmed up (at least %u frames, on until the frame\n"
                "time settles), then %u alternations of a block of %u frames of each, the same frames for both;\n"
                "input: demo performer (alpha), a new picture each frame at the output size; host time +1/60 s per\n"
                "frame, which \"time\" follows (FX_DEMO_CLOCK): frame k of one module is compared with frame k of the\n"
                "other (not with --pass-times)\n",
                options.warmup, options.alternations, blockFrames);
    std::printf("GL:       %s, %s\n", gl->renderer().c_str(), gl->version().c_str());
    std::printf("machine:  %s\n", describeMachine().c_str());
    std::printf("plugin:   %s\n", pluginPath.c_str());
    std::printf("against:  %s\n", againstPath.c_str());
    std::printf("both:     %s\n\n", describeParameters(options).c_str());
    std::printf("%-20s %-10s %10s %9s %9s %7s %7s %13s %16s\n", "module", "size", "median ms", "min", "max", "frames",
                "", "warm-up", "GL calls/frame");

    Warnings warnings;
    std::vector<std::pair<FrameSize, std::array<AlternatingSide, 2>>> results;
    for (const FrameSize& size : options.sizes) {
        std::array<AlternatingSide, 2> sides =
            measureAlternating({&modules[0], &modules[1]}, size, options, *gl, warnings);
        for (std::size_t i = 0; i < 2; ++i) {
            printRow(modules[i], size, sides[i].all, 0.0);
            if (options.glCallDetail) printCallDetail(modules[i], size, sides[i].all);
            checkNoWaiting(modules[i], sides[i].all, warnings);
        }
        const std::string sizeText = std::to_string(size.width) + "x" + std::to_string(size.height);
        const AlternationSummary wall = summarizeAlternations(sides[0].blocks, sides[1].blocks);
        const AlternationSummary cpu = summarizeAlternations(sides[0].cpuBlocks, sides[1].cpuBlocks);
        std::printf("%-20s %-10s %10.3f   (median of the alternations:%s)\n", "ratio plugin/against",
                    sizeText.c_str(), wall.ratio, describeRatios(wall.pairRatios).c_str());
        std::printf("%-20s %-10s %10.3f   (CPU ms %.2f against %.2f; alternations:%s)\n", "CPU ratio", sizeText.c_str(),
                    cpu.ratio, cpu.firstMedian, cpu.secondMedian, describeRatios(cpu.pairRatios).c_str());
        if (!options.passTimes)
            std::printf("%-20s %-10s %s\n", "pictures", sizeText.c_str(), describePictures(sides[0].pictures).c_str());
        std::fflush(stdout);
        results.emplace_back(size, std::move(sides));
    }
    if (options.passTimes) {
        std::printf("\nGPU ms per pass group (pass timer), mean over the blocks, and plugin / against per group:\n");
        for (const auto& [size, sides] : results)
            if (sides[0].all.hasPassTimes && sides[1].all.hasPassTimes) printAlternatingPassTimes(size, sides);
    }
    std::printf("\nms: wall clock from the PROCESS_OPENGL call until the benchmark's glFinish returns (GPU work\n"
                "included, input upload not); median of all measured frames of the module. The ratio is the\n"
                "median over the alternations of (plugin block median / against block median). The CPU ratio is\n"
                "the same for the process's CPU time over the same spans (llvmpipe's threads included), which\n"
                "other processes on a busy machine lengthen far less than the wall clock.\n");
    return 0;
}

int run(const BenchOptions& options) {
    const std::string pluginPath = orin::tools::resolvePlugin(options.pluginPath);
    // The modules' clock follows the host time the benchmark sends, so every
    // run draws the same frames whatever the machine's speed.
    orin::tools::useEffectClock(orin::tools::EffectClock::Host);
    if (!options.againstPath.empty()) return runAgainst(options, pluginPath);
    const std::string referencePath = orin::tools::resolveReferenceModule(options.referencePath);

    // The plugin reads its pass-timer switch when it is loaded.
    if (options.passTimes) setenv("FX_PASS_TIMES", "1", 1);
    // A plain context, as hosts use: no debug flag.
    GLContextOptions contextOptions;
    contextOptions.debug = false;
    auto gl = GLContext::create(contextOptions);
    std::vector<ModuleUnderTest> modules;
    modules.push_back(openModule(pluginPath, true, *gl));
    modules.push_back(openModule(referencePath, false, *gl));
    checkParameters(*modules.front().host, options.parameters);

    std::printf("orin-bench: per module and size, at least %u warm-up frames and on until the frame time settles\n"
                "(at most %u frames or %.0f s), then %u measured plugin frames interleaved with %u of the reference;\n"
                "input: demo performer (alpha), a new picture each frame at the output size; host time +1/60 s per frame\n",
                options.warmup, kMaxWarmupFrames, kMaxWarmupSeconds, options.passTimes ? kPassTimerFrames : options.frames,
                std::max(options.referenceFrames, options.passTimes ? kPassTimerFrames : options.frames));
    std::printf("GL:        %s, %s\n", gl->renderer().c_str(), gl->version().c_str());
    std::printf("machine:   %s\n", describeMachine().c_str());
    std::printf("plugin:    %s (%s)\n", pluginPath.c_str(), describeParameters(options).c_str());
    std::printf("reference: %s\n\n", referencePath.c_str());
    std::printf("%-20s %-10s %10s %9s %9s %7s %7s %13s %16s\n", "module", "size", "median ms", "min", "max", "frames",
                "ratio", "warm-up", "GL calls/frame");

    Warnings warnings;
    std::vector<std::string> uploadLines;
    std::vector<TimedSize> timedPlugin;  // with pass times
    ModuleUnderTest& plugin = modules[0];
    ModuleUnderTest& reference = modules[1];
    for (const FrameSize& size : options.sizes) {
        const auto [pluginResult, referenceResult] = measureSize(plugin, reference, size, options, *gl, warnings);
        const double referenceMedian = median(referenceResult.frameMs);
        printRow(plugin, size, pluginResult, referenceMedian);
        printRow(reference, size, referenceResult, 0.0);
        for (const auto* m : {&pluginResult, &referenceResult}) {
            ModuleUnderTest& module = m == &pluginResult ? plugin : reference;
            if (options.glCallDetail) printCallDetail(module, size, *m);
            checkNoWaiting(module, *m, warnings);
        }
        std::vector<double> uploads = pluginResult.uploadMs;
        uploads.insert(uploads.end(), referenceResult.uploadMs.begin(), referenceResult.uploadMs.end());
        char line[96];
        std::snprintf(line, sizeof line, "%ux%u %.2f ms", size.width, size.height, mean(uploads));
        uploadLines.push_back(line);
        if (pluginResult.hasPassTimes) timedPlugin.push_back({size, pluginResult, referenceMedian});
    }

    if (!timedPlugin.empty()) printPassTimes(timedPlugin);

    std::printf("\nms: wall clock from the PROCESS_OPENGL call until the benchmark's glFinish returns, so the\n"
                "GPU work is in it; the row shows the median of its measured frames, and the plugin's ratio is its\n"
                "median over the reference's at the same size. Not in it: the input upload, reported apart (glTexSubImage2D + glFinish):");
    for (std::size_t i = 0; i < uploadLines.size(); ++i) std::printf("%s %s", i ? "," : "", uploadLines[i].c_str());
    std::printf(".\n");
    std::printf("GL calls/frame: calls the module makes inside PROCESS_OPENGL, counted through %zu GLEW function\n"
                "pointers (wrapped) and %zu GL 1.1 functions from libGL (interposed by this executable).\n",
                GLCallCounter::glewPointerCount(), GLCallCounter::libraryFunctionCount());
    for (const ModuleUnderTest& module : modules) {
        if (module.uncountedImports.empty()) {
            std::printf("  %s: every GL entry point it imports is counted.\n", module.label.c_str());
            continue;
        }
        std::string names;
        for (const std::string& name : module.uncountedImports) names += (names.empty() ? "" : ", ") + name;
        std::printf("  %s: not counted, so its figure is a lower bound (+): %s\n", module.label.c_str(), names.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    if (const auto status =
            orin::tools::parseCommandLine("orin-bench", argc, argv, parseBenchOptions, benchUsage, options))
        return *status;
    try {
        return run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orin-bench: %s\n", error.what());
        return 1;
    }
}
