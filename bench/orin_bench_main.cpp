// orin-bench: milliseconds per frame of the plugin module and of a
// pass-through reference module, rendered through the headless host at each
// requested size, plus the GL calls each makes per frame.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchOptions.h"
#include "host/StandardErrorCapture.h"
#include "bench/GLCallCounter.h"
#include "bench/ModuleImports.h"
#include "host/OrinHost.h"

namespace {

namespace fs = std::filesystem;
using namespace orin::bench;
using namespace orin::host;
using Clock = std::chrono::steady_clock;

constexpr double kHostFrameSeconds = 1.0 / 60.0;
constexpr float kHostBpm = 120.0f;
constexpr std::size_t kMaxWarnings = 10;

struct ModuleUnderTest {
    std::string label;  // file name without extension: "Orin_Petalfall"
    std::string path;
    bool isPlugin = false;  // --param applies to the plugin only
    std::unique_ptr<PluginHost> host;
    std::vector<std::string> uncountedImports;
};

// The plugin's pass timer prints the mean of every 30 frames it times.
constexpr std::uint32_t kPassTimerFrames = 30;
constexpr const char* kBracketNames[] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};
using PassTimes = std::array<double, 8>;

struct Measurement {
    std::vector<double> frameMs;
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

// The module built in this tree, or failing that the build-tree layout
// next to this executable: <build>/bench/orin-bench, <build>/plugin/<module>.so
std::string defaultModulePath(const char* builtPath, const char* fileName) {
    if (fs::exists(builtPath)) return builtPath;
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return (exe.parent_path() / ".." / "plugin" / fileName).lexically_normal().string();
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
    std::error_code error;
    if (!fs::is_regular_file(path, error)) throw HostError("module not found: '" + path + "'");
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

float barPhase(double seconds) {
    const double bars = seconds * kHostBpm / 60.0 / 4.0;
    return float(bars - std::floor(bars));
}

// What a host sends before PROCESS_OPENGL each frame.
void sendFrameSettings(PluginInstance& instance, double seconds) {
    instance.flushParameters();
    instance.host().callPointer(ffgl::FF_SET_TIME, &seconds, instance.id());
    ffgl::SetBeatinfoStruct beat{kHostBpm, barPhase(seconds)};
    instance.host().callPointer(ffgl::FF_SET_BEATINFO, &beat, instance.id());
}

// The bracket means in a "passes ms: stab ... debris ..." line.
bool parsePassTimes(const std::string& line, PassTimes& times) {
    return std::sscanf(line.c_str(), "passes ms: stab %lf fields %lf hist %lf pre %lf state %lf main %lf blit %lf debris %lf",
                       &times[0], &times[1], &times[2], &times[3], &times[4], &times[5], &times[6], &times[7]) == 8;
}

// Frames the plugin has rendered so far in this process: its pass timer
// counts them all, so the measured frames of a size are aligned to its
// 30-frame lines.
std::uint32_t gPluginFrames = 0;

Measurement measure(ModuleUnderTest& module, FrameSize size, const BenchOptions& options, GLContext& gl,
                    Warnings& warnings) {
    auto instance = module.host->instantiate(size.width, size.height);
    // The module's first INSTANTIATE_GL runs glewInit, which reloads the pointers.
    GLCallCounter::hookGlewPointers();
    if (module.isPlugin)
        for (const ParameterAssignment& parameter : options.parameters)
            instance->setParameterFromText(parameter.name, parameter.value);

    RenderTarget target(size.width, size.height);
    InputTexture input = InputTexture::fromImage(makeDemoFrame(size.width, size.height, 0.0, DemoKind::Alpha));
    // PROCESS_OPENGL goes straight to plugMain so that the timed region and
    // the GL call count hold the plugin's work and nothing of the host's.
    const ffgl::PlugMainFunc plugMain = module.host->module().plugMain();

    Measurement result;
    std::vector<std::uint64_t> countsBefore, countsAfter;
    std::uint32_t warmup = options.warmup;
    std::uint32_t frames = options.frames;
    const bool timePasses = options.passTimes && module.isPlugin;
    if (timePasses) {
        warmup += (kPassTimerFrames - (gPluginFrames + warmup) % kPassTimerFrames) % kPassTimerFrames;
        frames = kPassTimerFrames;
    }
    std::unique_ptr<StandardErrorCapture> passLines;
    const std::uint32_t totalFrames = warmup + frames;
    for (std::uint32_t frame = 0; frame < totalFrames; ++frame) {
        // From the first frame: the warm-up's own line goes to the capture too.
        if (timePasses && frame == 0) passLines = std::make_unique<StandardErrorCapture>();
        const double seconds = frame * kHostFrameSeconds;
        const Image picture = makeDemoFrame(size.width, size.height, seconds, DemoKind::Alpha);
        const Clock::time_point uploadStart = Clock::now();
        input.update(picture);
        glFinish();
        const double uploadMs = millisecondsSince(uploadStart);

        sendFrameSettings(*instance, seconds);
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        glViewport(0, 0, GLsizei(size.width), GLsizei(size.height));
        ffgl::FFGLTextureStruct texture = input.description();
        ffgl::FFGLTextureStruct* textures[] = {&texture};
        ffgl::ProcessOpenGLStruct request{};
        request.numInputTextures = 1;
        request.inputTextures = textures;
        request.HostFBO = target.framebuffer();
        ffgl::FFMixed argument;
        argument.PointerValue = &request;
        const std::size_t errorsBefore = gl.debugLog().count();

        GLCallCounter::snapshot(countsBefore);
        const Clock::time_point start = Clock::now();
        const ffgl::FFMixed answer = plugMain(ffgl::FF_PROCESS_OPENGL, argument, instance->id());
        GLCallCounter::snapshot(countsAfter);  // before our own glFinish
        glFinish();
        const double frameMs = millisecondsSince(start);

        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (answer.UIntValue != ffgl::FF_SUCCESS)
            throw HostError(module.label + " at " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                            ": PROCESS_OPENGL failed on frame " + std::to_string(frame));
        for (const std::string& text : gl.debugLog().errorTexts(errorsBefore))
            warnings.add(module.label + ": PROCESS_OPENGL: " + text);
        if (frame < warmup) continue;

        result.frameMs.push_back(frameMs);
        result.uploadMs.push_back(uploadMs);
        result.callsByEntryPoint.resize(countsAfter.size());
        std::uint64_t calls = 0;
        for (std::size_t i = 0; i < countsAfter.size(); ++i) {
            result.callsByEntryPoint[i] += countsAfter[i] - countsBefore[i];
            calls += countsAfter[i] - countsBefore[i];
        }
        result.glCalls.push_back(calls);
    }
    if (module.isPlugin) gPluginFrames += totalFrames;
    if (passLines) {
        // The last line covers exactly the measured frames.
        for (const std::string& line : passLines->lines()) {
            if (parsePassTimes(line, result.passMs))
                result.hasPassTimes = true;
            else
                std::fputs(line.c_str(), stderr);  // not ours to swallow
        }
        if (!result.hasPassTimes) warnings.add(module.label + ": no pass-time line from the plugin");
    }
    for (const std::string& issue : module.host->issues()) warnings.add(module.label + ": " + issue);
    module.host->clearIssues();
    return result;
}

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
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

void printRow(const ModuleUnderTest& module, FrameSize size, const Measurement& m) {
    const std::string sizeText = std::to_string(size.width) + "x" + std::to_string(size.height);
    std::printf("%-20s %-10s %10.2f %9.2f %9.2f %16s\n", module.label.c_str(), sizeText.c_str(), mean(m.frameMs),
                *std::min_element(m.frameMs.begin(), m.frameMs.end()),
                *std::max_element(m.frameMs.begin(), m.frameMs.end()), describeGLCalls(m, module).c_str());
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
void printPassTimes(const std::vector<std::pair<FrameSize, Measurement>>& timed) {
    std::printf("\n%s GPU ms per pass group (pass timer, mean of %u frames) next to ms/frame:\n", "plugin",
                kPassTimerFrames);
    std::printf("%-10s", "size");
    for (const char* name : kBracketNames) std::printf(" %8s", name);
    std::printf(" %10s\n", "ms/frame");
    for (const auto& [size, m] : timed) {
        const std::string sizeText = std::to_string(size.width) + "x" + std::to_string(size.height);
        std::printf("%-10s", sizeText.c_str());
        for (double ms : m.passMs) std::printf(" %8.3f", ms);
        std::printf(" %10.2f\n", mean(m.frameMs));
    }
    if (timed.size() < 2) return;
    auto pixels = [](const FrameSize& size) { return double(size.width) * double(size.height); };
    const auto [smallest, largest] = std::minmax_element(
        timed.begin(), timed.end(), [&](const auto& a, const auto& b) { return pixels(a.first) < pixels(b.first); });
    const double base = smallest->second.passMs[1];
    if (base > 0.0 && largest != smallest)
        std::printf("fields at %ux%u: %.2fx its time at %ux%u (the fields are 480 wide at any output)\n",
                    largest->first.width, largest->first.height, largest->second.passMs[1] / base,
                    smallest->first.width, smallest->first.height);
}

std::string describeParameters(const BenchOptions& options) {
    if (options.parameters.empty()) return "default parameters";
    std::string text;
    for (const ParameterAssignment& p : options.parameters) text += (text.empty() ? "" : ", ") + p.name + "=" + p.value;
    return text;
}

int run(const BenchOptions& options) {
    const std::string pluginPath = options.pluginPath.empty()
                                       ? defaultModulePath(ORIN_BENCH_PLUGIN_PATH, "Orin_Petalfall.so")
                                       : options.pluginPath;
    const std::string referencePath = options.referencePath.empty()
                                          ? defaultModulePath(ORIN_BENCH_REFERENCE_PATH, "Orin_Passthrough.so")
                                          : options.referencePath;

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

    std::printf("orin-bench: %u warm-up + %u measured frames per row; input: demo performer (alpha), a new picture\n"
                "each frame at the output size; host time +1/60 s per frame\n",
                options.warmup, options.frames);
    std::printf("GL:        %s, %s\n", gl->renderer().c_str(), gl->version().c_str());
    std::printf("machine:   %s\n", describeMachine().c_str());
    std::printf("plugin:    %s (%s)\n", pluginPath.c_str(), describeParameters(options).c_str());
    std::printf("reference: %s\n\n", referencePath.c_str());
    std::printf("%-20s %-10s %10s %9s %9s %16s\n", "module", "size", "ms/frame", "min", "max", "GL calls/frame");

    Warnings warnings;
    std::vector<std::string> uploadLines;
    std::vector<std::pair<FrameSize, Measurement>> timedPlugin;  // with pass times
    for (const FrameSize& size : options.sizes) {
        std::vector<double> uploads;
        for (ModuleUnderTest& module : modules) {
            const Measurement m = measure(module, size, options, *gl, warnings);
            printRow(module, size, m);
            if (options.glCallDetail) printCallDetail(module, size, m);
            checkNoWaiting(module, m, warnings);
            uploads.insert(uploads.end(), m.uploadMs.begin(), m.uploadMs.end());
            if (m.hasPassTimes) timedPlugin.emplace_back(size, m);
        }
        char line[96];
        std::snprintf(line, sizeof line, "%ux%u %.2f ms", size.width, size.height, mean(uploads));
        uploadLines.push_back(line);
    }

    if (!timedPlugin.empty()) printPassTimes(timedPlugin);

    std::printf("\nms/frame: wall clock from the PROCESS_OPENGL call until the benchmark's glFinish returns, so the\n"
                "GPU work is in it. Not in it: the input upload, reported apart (glTexSubImage2D + glFinish):");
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
    try {
        options = parseBenchOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "orin-bench: %s\n(see orin-bench --help)\n", error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(benchUsage().c_str(), stdout);
        return 0;
    }
    try {
        return run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orin-bench: %s\n", error.what());
        return 1;
    }
}
