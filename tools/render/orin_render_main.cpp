// orin-render: renders frames of the effect through the headless host over
// footage (a video, still pictures) or the built-in performer, and writes
// them as PNG files or a video file. Everything that can be checked (command
// line, input files, plugin, parameters, encoder, output place) is checked
// before the first frame is rendered.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/OrinHost.h"
#include "media/ReadAhead.h"
#include "media/WriteBehind.h"
#include "tools/common/BarPhase.h"
#include "tools/common/CommandLineFlags.h"
#include "tools/common/DefaultPlugin.h"
#include "tools/common/EffectClock.h"
#include "tools/render/FrameSink.h"
#include "tools/render/FrameSource.h"
#include "tools/render/ProgressLine.h"
#include "tools/render/RenderOptions.h"

namespace {

namespace fs = std::filesystem;
using namespace orin::host;
using namespace orin::media;
using namespace orin::render;

constexpr std::size_t kMaxWarnings = 10;

// The signal that asked the run to stop (SIGINT, SIGTERM, SIGHUP), 0 while
// none has. The frame loop stops at the next frame boundary, so a video's
// temporary file is removed and nothing looks finished that is not.
volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) { stopSignal = signal; }

void catchStopSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, onStopSignal);
}

class Interrupted : public std::runtime_error {
public:
    explicit Interrupted(int signal)
        : std::runtime_error(std::string("interrupted by ") + (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP")),
          signal(signal) {}
    int signal;
};

#ifdef ORIN_DEFAULT_PLUGIN_PATH
constexpr const char* kBuiltPlugin = ORIN_DEFAULT_PLUGIN_PATH;
#else
constexpr const char* kBuiltPlugin = nullptr;
#endif

// The texels of an input picture with the padding the options ask for.
TexelBlock prepareTexels(const Image& picture, const Padding& padding) {
    switch (padding.mode) {
        case Padding::Mode::PowerOfTwo:
            return InputTexture::prepareTexels(picture, InputTexture::powerOfTwoPadding(picture.width),
                                               InputTexture::powerOfTwoPadding(picture.height));
        case Padding::Mode::Texels: return InputTexture::prepareTexels(picture, padding.texels, padding.texels);
        case Padding::Mode::None: break;
    }
    return InputTexture::prepareTexels(picture);
}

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

struct Job {
    RenderOptions options;
    std::unique_ptr<FrameSource> source;
    std::uint32_t width = 0, height = 0;
    // Destroyed in reverse: instance, then host, then context.
    std::unique_ptr<GLContext> gl;
    std::unique_ptr<PluginHost> host;
    std::unique_ptr<PluginInstance> instance;
    std::unique_ptr<FrameSink> output;
};

// Everything before the first frame. Throws HostError.
void prepare(Job& job) {
    RenderOptions& o = job.options;
    job.width = o.width;
    job.height = o.height;
    if (!o.listParameters) {
        job.source = openFrameSource(o, o.width, o.height);
        if (!o.input.empty() && !o.sizeGiven) {
            job.width = job.source->width();
            job.height = job.source->height();
        }
    }
    const std::string pluginPath = o.pluginPath.empty() ? orin::tools::defaultPluginPath(kBuiltPlugin) : o.pluginPath;
    std::error_code error;
    if (!fs::is_regular_file(pluginPath, error))
        throw HostError("plugin module not found: '" + pluginPath + "'" +
                        (o.pluginPath.empty() ? " (build Orin_Petalfall or pass --plugin PATH)" : ""));
    orin::tools::useEffectClock(o.wallClock ? orin::tools::EffectClock::Wall : orin::tools::EffectClock::Host);
    job.gl = GLContext::create();
    job.host = PluginHost::open(pluginPath, job.gl.get(), StateCheck::EveryCall);
    job.instance = job.host->instantiate(job.width, job.height);
    if (o.listParameters) return;
    for (const ParameterAssignment& assignment : o.parameters)
        job.instance->setParameterFromText(assignment.name, assignment.value);
    SinkSettings sink;
    sink.out = o.outDir;
    sink.width = job.width;
    sink.height = job.height;
    sink.frameCount = job.source->frameCount();
    sink.timeBase = job.source->timeBase();
    sink.frameRate = job.source->frameRate();
    sink.background = o.background;
    job.output = openFrameSink(sink);
}

// An input frame as the decoder thread hands it over: its texels ready
// for upload, and its time.
struct ReadyInput {
    TexelBlock texels;
    std::int64_t ticks = 0;
    double seconds = 0.0;
};

// A rendered frame on its way to the output.
struct RenderedFrame {
    std::size_t index = 0;
    Image picture;
    std::int64_t ticks = 0;
};

// Frames waiting at each side of the GL thread. Two are enough to keep the
// GL thread from waiting on a decoder or an encoder that is on average
// faster than the effect; more only cost memory (8 MB a frame at 1080p).
constexpr std::size_t kReadAheadFrames = 2;
constexpr std::size_t kWriteBehindFrames = 2;

// Renders all frames, counting the frames the output has taken in
// `written`; throws on the first failure, when `written` tells how far it
// got. Decoding (with the conversion to texels) runs on a thread ahead of
// the GL thread and writing (with the encoder's conversion, the encoding
// or the PNG compression) on a thread behind it; each frame is read back
// while the next renders. A failure on either thread stops the run as one
// on the GL thread does.
void render(Job& job, std::atomic<std::size_t>& written, ProgressLine& progress) {
    const RenderOptions& o = job.options;
    HostFramebuffer target(job.width, job.height);
    PixelReadback readback(job.width, job.height);
    std::optional<InputTexture> texture;
    IssueReporter issues;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::size_t total = job.source->frameCount();
    const bool toFolder = !isVideoOutputName(o.outDir);

    FrameSink& sink = *job.output;
    WriteBehind<RenderedFrame> output(
        [&](RenderedFrame& frame) {
            sink.write(frame.index, frame.picture, frame.ticks);
            ++written;
        },
        kWriteBehindFrames);
    FrameSource& source = *job.source;
    const Padding padding = o.padding;
    ReadAhead<ReadyInput> input(
        [&source, padding](ReadyInput& ready) {
            SourceFrame frame;
            if (!source.next(frame)) return false;
            ready.texels = prepareTexels(frame.picture, padding);
            ready.ticks = frame.ticks;
            ready.seconds = frame.seconds;
            return true;
        },
        kReadAheadFrames);

    // The frame whose read-back is pending, sent to the output once the
    // next frame is on its way.
    std::optional<RenderedFrame> pending;
    const auto sendPending = [&] {
        if (!pending) return;
        pending->picture = readback.finish();
        output.push(std::move(*pending));
        pending.reset();
    };
    std::size_t rendered = 0;
    try {
        ReadyInput next;
        for (std::size_t frame = 0;; ++frame) {
            if (stopSignal) throw Interrupted(stopSignal);
            if (!input.next(next)) break;
            if (!texture)
                texture = InputTexture::fromTexels(next.texels);
            else
                texture->update(next.texels);

            job.instance->setTime(next.seconds);
            job.instance->setBeatInfo(float(o.bpm), orin::tools::barPhase(next.seconds, o.bpm));
            target.clear(0, 0, 0, 0);
            const FrameResult result = job.instance->process(*texture, target);
            if (!result.ok) {
                char code[16];
                std::snprintf(code, sizeof code, "0x%08X", unsigned(result.returnCode));
                throw HostError("PROCESS_OPENGL failed on frame " + std::to_string(frame) + " (answered " + code + ")");
            }
            if (!result.issues.empty()) {
                if (o.strict)
                    throw HostError("frame " + std::to_string(frame) + ": " + result.issues.front() +
                                    (result.issues.size() > 1
                                         ? " (and " + std::to_string(result.issues.size() - 1) + " more)"
                                         : ""));
                progress.end();  // a warning starts on a line of its own
                issues.report(frame, result.issues);
            }
            // This frame's read-back is queued before the previous frame's
            // is taken: the GL thread never waits for the one it just sent.
            sendPending();
            readback.start(target);
            pending = RenderedFrame{frame, Image(), next.ticks};
            ++rendered;
            // A video may hold more frames than its packets counted.
            total = std::max(total, rendered);
            progress.update(rendered, total, elapsed());
        }
        sendPending();
        if (stopSignal) throw Interrupted(stopSignal);
        if (rendered == 0) throw HostError("the input gave no frame to render");
        output.finish();
        job.output->finish();
    } catch (...) {
        // Rendered frames the folder has not taken yet are written before
        // the run stops, as they would have been one after the other; a
        // video is thrown away whole, so its queue is not.
        input.stop();
        if (toFolder) {
            try {
                sendPending();
                output.finish();
            } catch (...) {
                // The first failure is the one reported.
            }
        }
        throw;
    }
    progress.end();

    const double seconds = elapsed();
    if (!o.quiet)
        std::printf("wrote %zu frames (%ux%u) to %s in %.2f s: %.1f ms per frame on average\n", written.load(),
                    job.width, job.height, job.output->description().c_str(), seconds,
                    1000.0 * seconds / double(written));
    if (issues.total())
        std::fprintf(stderr,
                     "orin-render: warning: %zu GL state changes or GL errors in plugin calls (--strict makes "
                     "them fatal)\n",
                     issues.total());
}

}  // namespace

int main(int argc, char** argv) {
    Job job;
    if (const auto status = orin::tools::parseCommandLine<UsageError>("orin-render", argc, argv, parseRenderOptions,
                                                                      renderUsage, job.options))
        return *status;

    catchStopSignals();
    try {
        prepare(job);
    } catch (const ParameterError& error) {
        // A --param the plugin does not take is a command-line mistake.
        std::fprintf(stderr, "orin-render: %s (see --list-params)\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orin-render: error: %s\n", error.what());
        return 1;
    }
    if (job.options.listParameters) {
        printParameters(*job.host);
        return 0;
    }

    std::atomic<std::size_t> written{0};
    ProgressLine progress(ProgressLine::modeFor(job.options.quiet));
    int status = 0;
    try {
        render(job, written, progress);
    } catch (const std::exception& error) {
        progress.end();
        std::fflush(stdout);
        // A video file is removed with the sink; frames in a folder stay.
        const bool video = isVideoOutputName(job.options.outDir);
        const std::string outcome =
            video ? "no video written to " + job.options.outDir
                  : std::to_string(written.load()) + " of " + std::to_string(job.source->frameCount()) +
                        " frames written to " + job.options.outDir;
        std::fprintf(stderr, "orin-render: error: %s; %s\n", error.what(), outcome.c_str());
        const auto* interrupted = dynamic_cast<const Interrupted*>(&error);
        status = interrupted ? 128 + interrupted->signal : 1;
    }
    // The sink (and with it an unfinished video's temporary file) goes
    // before the GL objects; both before exit.
    job.output.reset();
    return status;
}
