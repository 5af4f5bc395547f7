#include "tools/live/LiveOptions.h"

#include "tools/common/CommandLineFlags.h"
#include "tools/common/CommandLineValues.h"

namespace orin::live {
namespace {

constexpr std::uint32_t kMaxFrames = 100000000;

}  // namespace

LiveOptions parseLiveOptions(const std::vector<std::string>& args) {
    LiveOptions options;
    int sources = 0;
    const tools::FlagHandlers withValue = {
        {"--input",
         [&](const std::string& v) {
             if (v.empty()) throw UsageError("--input needs a file, folder or pattern");
             options.input = v;
             ++sources;
         }},
        {"--camera",
         [&](const std::string& v) {
             if (v.empty()) throw UsageError("--camera needs a device, e.g. /dev/video0");
             options.camera = v;
             ++sources;
         }},
        {"--demo",
         [&](const std::string& v) {
             const auto kind = media::parseDemoKind(v);
             if (!kind) throw UsageError("--demo needs alpha or luma, got '" + v + "'");
             options.demo = *kind;
             ++sources;
         }},
        {"--param",
         [&](const std::string& v) { options.parameters.push_back(tools::parseParameterAssignment(v)); }},
        {"--size",
         [&](const std::string& v) {
             if (!tools::parseFrameSize(v, options.width, options.height))
                 throw UsageError("--size needs WIDTHxHEIGHT with whole numbers from 1 to " +
                                  std::to_string(tools::kMaxFrameSide) + ", got '" + v + "'");
             options.sizeGiven = true;
         }},
        {"--plugin", [&](const std::string& v) { options.pluginPath = v; }},
        {"--frames",
         [&](const std::string& v) {
             if (!tools::parseWholeNumber(v, kMaxFrames, options.frames) || options.frames == 0)
                 throw UsageError("--frames needs a whole number from 1 to " + std::to_string(kMaxFrames) + ", got '" +
                                  v + "'");
         }},
        {"--max-picture-mb", [&](const std::string& v) { tools::parsePictureLimit(v, options.maxPictureBytes); }},
        {"--screenshot",
         [&](const std::string& v) {
             if (v.empty()) throw UsageError("--screenshot needs a file name");
             options.screenshot = v;
         }},
    };
    const tools::SwitchHandlers switches = {
        {"--help", tools::turnOn(options.help)},
        {"-h", tools::turnOn(options.help)},
        {"--fullscreen", tools::turnOn(options.fullscreen)},
        {"--fixed-step", tools::turnOn(options.fixedStep)},
        {"--wall-clock", tools::turnOn(options.wallClock)},
        {"--no-panel", [&] { options.panelShown = false; }},
        {"--version", tools::turnOn(options.version)},
    };
    tools::parseFlags(args, withValue, switches);
    if (options.help || options.version) return options;
    if (sources > 1) throw UsageError("--input, --camera and --demo exclude each other; give one");
    return options;
}

std::string liveUsage() {
    return R"(orin-live: the Orin Petalfall effect live in a window, with a parameter
panel, over a camera, a video, still pictures or the built-in performer.

usage: orin-live [--input PATH | --camera DEVICE | --demo alpha|luma]
                 [--param Name=value]... [--size WxH] [--plugin PATH]
                 [--fullscreen] [--no-panel] [--fixed-step] [--wall-clock]
                 [--frames N] [--screenshot FILE] [--max-picture-mb N]

  --input PATH         a video file (any container and codec FFmpeg reads),
                       played in a loop, or still pictures (PNG, JPEG): one
                       file, a folder or a glob, shown at 30 per second
  --max-picture-mb N   refuse an input picture larger than N MiB decoded
                       (width x height x 4 bytes), read from its header
                       before decoding (default 256, at most 1024)
  --camera DEVICE      a camera through FFmpeg's device layer (V4L2), e.g.
                       /dev/video0
  --demo alpha|luma    the built-in performer (default: alpha)
  --param Name=value   set a parameter at start, repeatable (as orin-render)
  --size WxH           output size (default: the input's size, else 960x540);
                       the window shows it scaled with its aspect kept
  --plugin PATH        plugin module (default: the installed one, else the one
                       built with this tool)
  --fullscreen         start in fullscreen (F toggles)
  --no-panel           start with the panel hidden (H shows it)
  --fixed-step         host time advances 1/30 s per frame instead of
                       following the clock (for tests and recordings: the
                       same run gives the same pictures)
  --wall-clock         run the effect on its own clock, as a VJ host without
                       a transport does, instead of on the window's time
  --frames N           quit after the effect has rendered N frames
  --screenshot FILE    write the window (with the panel when shown) as PNG
                       when quitting
  --version            the version, and exit
  --help               this text

Keys: Up/Down select a parameter, Left/Right change it by a twentieth of its
range (options: the previous/next label); Space pause; F fullscreen; S save
the output as orin-live-YYYYmmdd-HHMMSS.png; R start/stop recording to
orin-live-YYYYmmdd-HHMMSS.mkv (FFV1); P print the orin-render command that
renders this input at this size with the parameters changed from their
defaults; H hide the panel; Esc or Q quit.

Pausing (Space) stops the effect: the last picture stays, and time goes on
from there when resumed. A recording holds what was shown: with --fixed-step
30 frames a second, otherwise each frame at the time it was shown.

Exit status: 0 done, 1 error (input, camera, GL context, plugin, a GL error
or a broken GL state contract), 2 bad command line.
)";
}

}  // namespace orin::live
