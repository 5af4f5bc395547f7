// orin-render: renders frames of the effect through the headless host and
// writes them as PNG files. Everything that can be checked (command line,
// input files, plugin, parameters, output folder) is checked before the
// first frame is rendered.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/OrinHost.h"
#include "tools/InputFrames.h"
#include "tools/OutputFolder.h"
#include "tools/RenderOptions.h"

namespace {

namespace fs = std::filesystem;
using namespace orin::host;
using namespace orin::render;

// Caps how many distinct warning lines IssueReporter prints. The total it keeps still counts every
// issue.
constexpr std::size_t kMaxWarnings = 10;

// Used when no plugin path is given. It first tries the configured path if that file exists, then
// the build-tree layout next to the executable. If read_symlink fails, exe is empty and the result
// is the relative path "../plugin/Orin_Petalfall.so". prepare then checks whichever path results.
std::string defaultPluginPath() {
#ifdef ORIN_DEFAULT_PLUGIN_PATH
    if (fs::exists(ORIN_DEFAULT_PLUGIN_PATH)) return ORIN_DEFAULT_PLUGIN_PATH;
#endif
    // Build-tree layout: <build>/tools/orin-render, <build>/plugin/Orin_Petalfall.so
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return (exe.parent_path() / ".." / "plugin" / "Orin_Petalfall.so").lexically_normal().string();
}

// Position in the bar, 0..1, at 4 beats per bar.
float barPhase(double seconds, double bpm) {
    // Example: 3 s at 120 bpm gives 3 * 120 / 60 / 4 = 1.5 bars, so the phase is 0.5.
    const double bars = seconds * bpm / 60.0 / 4.0;
    return float(bars - std::floor(bars));
}

// Only PowerOfTwo and Texels padding add space around the picture. None, and any value outside the
// enumeration, falls through to the plain fromImage after the switch.
InputTexture makeTexture(const Image& picture, const Padding& padding) {
    switch (padding.mode) {
        case Padding::Mode::PowerOfTwo: return InputTexture::fromImagePowerOfTwo(picture);
        case Padding::Mode::Texels: return InputTexture::fromImage(picture, padding.texels, padding.texels);
        case Padding::Mode::None: break;
    }
    return InputTexture::fromImage(picture);
}

// Prints the plugin's name, id and versions on one line, then one line per parameter with its
// index.
void printParameters(const PluginHost& host) {
    const PluginInfo& info = host.info();
    std::printf("%s (%s) %u.%u, API %u.%u\n", info.name.c_str(), info.uniqueId.c_str(), info.pluginMajor,
                info.pluginMinor, info.apiMajor, info.apiMinor);
    for (const ParameterInfo& p : host.parameters().all())
        std::printf("  %2u  %s\n", p.index, ParameterTable::describe(p).c_str());
}

// Prints issue lines as warnings, each distinct line once and at most
// kMaxWarnings in all.
class IssueReporter {
public:
    // total_ grows by every issue, repeats included. Once seen_ holds kMaxWarnings lines, the
    // check short-circuits before insert, so seen_ stops growing and no new line is printed. A
    // line already in seen_ fails insert and is skipped.
    void report(std::size_t frame, const std::vector<std::string>& issues) {
        total_ += issues.size();
        for (const std::string& line : issues) {
            if (seen_.size() >= kMaxWarnings || !seen_.insert(line).second) continue;
            std::fprintf(stderr, "orin-render: warning: frame %zu: %s\n", frame, line.c_str());
        }
    }
    std::size_t total() const { return total_; }

private:
    std::set<std::string> seen_;
    std::size_t total_ = 0;
};

// Holds what prepare builds for render and main; width and height stay 0 until prepare sets them.
struct Job {
    RenderOptions options;
    std::optional<InputFrames> inputs;
    std::uint32_t width = 0, height = 0;
    // Destroyed in reverse: instance, then host, then context.
    std::unique_ptr<GLContext> gl;
    std::unique_ptr<PluginHost> host;
    std::unique_ptr<PluginInstance> instance;
    std::optional<OutputFolder> output;
};

// Everything before the first frame. Throws HostError.
void prepare(Job& job) {
    RenderOptions& o = job.options;
    // With no input, inputs stays empty and render draws demo frames at the option size instead.
    if (!o.input.empty()) job.inputs = InputFrames::resolve(o.input);
    job.width = o.width;
    job.height = o.height;
    // The input pictures' size overrides the option size unless the options mark the size as
    // explicitly given.
    if (job.inputs && !o.sizeGiven) {
        job.width = job.inputs->width();
        job.height = job.inputs->height();
    }
    const std::string pluginPath = o.pluginPath.empty() ? defaultPluginPath() : o.pluginPath;
    std::error_code error;
    // The module is checked before the GL context is created, so a missing module fails without
    // any GL setup. The error_code overload makes filesystem errors count as not found rather than
    // throw.
    if (!fs::is_regular_file(pluginPath, error))
        throw HostError("plugin module not found: '" + pluginPath + "'" +
                        (o.pluginPath.empty() ? " (build Orin_Petalfall or pass --plugin PATH)" : ""));
    // The host only gets a raw pointer to the context; Job owns it.
    job.gl = GLContext::create();
    job.host = PluginHost::open(pluginPath, job.gl.get(), StateCheck::EveryCall);
    job.instance = job.host->instantiate(job.width, job.height);
    // When listing parameters, prepare stops here. No assignments are applied and no output folder
    // is prepared, so job.output stays empty; main prints the list and returns before render,
    // which dereferences output.
    if (o.listParameters) return;
    for (const ParameterAssignment& assignment : o.parameters)
        job.instance->setParameterFromText(assignment.name, assignment.value);
    // The output folder is prepared last, so every earlier check can fail before anything on disk
    // is touched.
    job.output = OutputFolder::prepare(o.outDir, o.frames);
}

// Renders all frames, counting them in `written`; throws on the first
// failure, when `written` tells how far it got.
void render(Job& job, std::size_t& written) {
    const RenderOptions& o = job.options;
    // On a terminal, progress overwrites one line using \r; otherwise it prints one line per
    // frame.
    const bool tty = ::isatty(STDOUT_FILENO);
    RenderTarget target(job.width, job.height);
    // The texture is created from the first picture with the chosen padding; later pictures update
    // it in place.
    std::optional<InputTexture> texture;
    IssueReporter issues;
    const auto start = std::chrono::steady_clock::now();

    for (std::size_t frame = 0; frame < o.frames; ++frame) {
        // Each frame's host time follows from its index: frame 45 at 30 fps is 1.5 s.
        const double seconds = double(frame) / o.fps;
        const Image picture = job.inputs ? job.inputs->load(frame) : makeDemoFrame(job.width, job.height, seconds, o.demo);
        if (!texture)
            texture = makeTexture(picture, o.padding);
        else
            texture->update(picture);

        job.instance->setTime(seconds);
        job.instance->setBeatInfo(float(o.bpm), barPhase(seconds, o.bpm));
        // The target is cleared to transparent black before every call, so the previous frame
        // cannot show through.
        target.clear(0, 0, 0, 0);
        const FrameResult result = job.instance->process(*texture, target);
        if (!result.ok) {
            char code[16];
            // The return code is printed as eight hex digits. "0x" plus eight digits plus the
            // terminator fits the 16-byte buffer.
            std::snprintf(code, sizeof code, "0x%08X", unsigned(result.returnCode));
            throw HostError("PROCESS_OPENGL failed on frame " + std::to_string(frame) + " (answered " + code + ")");
        }
        if (!result.issues.empty()) {
            // In strict mode the first issue becomes fatal and the rest are summarized: three
            // issues give "... (and 2 more)".
            if (o.strict)
                throw HostError("frame " + std::to_string(frame) + ": " + result.issues.front() +
                                (result.issues.size() > 1
                                     ? " (and " + std::to_string(result.issues.size() - 1) + " more)"
                                     : ""));
            issues.report(frame, result.issues);
        }
        // The frame is written before written is incremented, so written only counts frames that
        // were actually stored.
        job.output->writeFrame(frame, target.readImage());
        ++written;
        std::printf(tty ? "\rframe %zu/%u" : "frame %zu/%u\n", frame + 1, o.frames);
        std::fflush(stdout);
    }
    if (tty) std::printf("\n");

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("wrote %zu frames (%ux%u) to %s in %.2f s: %.1f ms per frame on average\n", written, job.width,
                job.height, job.output->folder().c_str(), seconds, 1000.0 * seconds / double(written));
    // This summary goes to stderr only when there were issues, and its count includes the lines
    // IssueReporter suppressed.
    if (issues.total())
        std::fprintf(stderr,
                     "orin-render: warning: %zu GL state changes or GL errors in plugin calls (--strict makes "
                     "them fatal)\n",
                     issues.total());
}

}  // namespace

// Exit status is 2 for a usage error, 1 for any failure in prepare or render, and 0 otherwise,
// including --help and the parameter list.
int main(int argc, char** argv) {
    Job job;
    try {
        // argv[0], the program name, is skipped.
        job.options = parseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "orin-render: %s (see --help)\n", error.what());
        return 2;
    }
    if (job.options.help) {
        std::fputs(renderUsage().c_str(), stdout);
        return 0;
    }

    try {
        prepare(job);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orin-render: error: %s\n", error.what());
        return 1;
    }
    if (job.options.listParameters) {
        printParameters(*job.host);
        return 0;
    }

    std::size_t written = 0;
    try {
        render(job, written);
    } catch (const std::exception& error) {
        // stdout is flushed first, and the message starts with a newline, so the error does not
        // land on an unfinished \r progress line.
        std::fflush(stdout);
        // Reports the output directory from the options along with how many frames were already
        // written.
        std::fprintf(stderr, "\norin-render: error: %s; %zu of %u frames written to %s\n", error.what(), written,
                     job.options.frames, job.options.outDir.c_str());
        return 1;
    }
    return 0;
}
