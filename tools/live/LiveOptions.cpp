/*
 * Turns orin-live's arguments into LiveOptions. Each flag's handler checks and stores its value as
 * parseFlags meets it, throwing UsageError on the first bad one. The handlers also count input
 * sources and note camera and OSC settings. Rules joining several flags run only after every
 * argument is read, so the order of flags on the line does not matter. liveUsage is the help text
 * the error messages point to.
 */
#include "tools/live/LiveOptions.h"

#include "tools/common/CommandLineFlags.h"
#include "tools/common/CommandLineValues.h"

namespace orin::live {
namespace {

// Upper bounds handed to parseWholeNumber. Where 0 makes no sense the handler refuses it
// separately, and each bound is also written into its flag's error message.
constexpr std::uint32_t kMaxFrames = 100000000;
constexpr std::uint32_t kMaxCameraFps = 1000;
constexpr std::uint32_t kMaxDisplay = 63;
constexpr std::uint32_t kMaxFps = 1000;

}  // namespace

// A single-value flag given again overwrites its earlier value. The exception is the input
// sources, which are counted and so refused when repeated; --param collects every assignment in
// order.
LiveOptions parseLiveOptions(const std::vector<std::string>& args) {
    LiveOptions options;
    // One for each use of --input, a bare file argument, --camera or --demo, so "orin-live a.mp4
    // --input b.mp4" counts 2 and is refused at the end.
    int sources = 0;
    // These flags need another flag. They are noted here and checked after all arguments, so
    // --camera-size may come before --camera.
    bool cameraSettings = false, oscHostGiven = false;
    // Shared by --input and the bare argument, which parseFlags hands to its last parameter; both
    // count as a source.
    const auto takeInput = [&](const std::string& v) {
        if (v.empty()) throw UsageError("--input needs a file, folder or pattern");
        options.input = v;
        ++sources;
    };
    const tools::FlagHandlers withValue = {
        {"--input", takeInput},
        {"--camera",
         [&](const std::string& v) {
             // Only an empty value is refused; the device or name is not looked up while parsing.
             if (v.empty()) throw UsageError("--camera needs a device or a camera's name (see --camera-list)");
             options.camera = v;
             ++sources;
         }},
        {"--camera-size",
         [&](const std::string& v) {
             // Marks the camera as asked for a setting, which is checked against --camera at the
             // end.
             if (!tools::parseFrameSize(v, options.cameraWidth, options.cameraHeight))
                 throw UsageError("--camera-size needs WIDTHxHEIGHT, got '" + v + "'");
             cameraSettings = true;
         }},
        {"--camera-fps",
         [&](const std::string& v) {
             // parseWholeNumber bounds only from above; the second test refuses 0, giving 1 to
             // kMaxCameraFps. The || stops at a failed parse, so cameraFps is tested only after a
             // successful one.
             if (!tools::parseWholeNumber(v, kMaxCameraFps, options.cameraFps) || options.cameraFps == 0)
                 throw UsageError("--camera-fps needs a whole number from 1 to " + std::to_string(kMaxCameraFps) +
                                  ", got '" + v + "'");
             cameraSettings = true;
         }},
        {"--look",
         [&](const std::string& v) {
             // The file itself is not opened while parsing.
             if (v.empty()) throw UsageError("--look needs a look file");
             options.look = v;
         }},
        {"--osc-port",
         [&](const std::string& v) {
             // Read into 32 bits and held to 65535, so the narrowing below loses nothing; 0 is
             // accepted and stands for any free port.
             std::uint32_t port = 0;
             if (!tools::parseWholeNumber(v, 65535, port))
                 throw UsageError("--osc-port needs a UDP port from 0 (any free one) to 65535, got '" + v + "'");
             options.oscPort = std::uint16_t(port);
         }},
        {"--osc-host",
         [&](const std::string& v) {
             // Only emptiness is checked here; the address is not parsed.
             if (v.empty()) throw UsageError("--osc-host needs an address to listen on, e.g. 0.0.0.0");
             options.oscHost = v;
             oscHostGiven = true;
         }},
        {"--demo",
         [&](const std::string& v) {
             // An unknown name gives no value and is refused on the next line.
             const auto kind = media::parseDemoKind(v);
             if (!kind) throw UsageError("--demo needs alpha or luma, got '" + v + "'");
             options.demo = *kind;
             // The performer counts as a source, like a file or a camera.
             ++sources;
         }},
        {"--param",
         [&](const std::string& v) { options.parameters.push_back(tools::parseParameterAssignment(v)); }},
        {"--size",
         [&](const std::string& v) {
             // The bounds are parseFrameSize's. sizeGiven records that the output size came from
             // the command line rather than from the input.
             if (!tools::parseFrameSize(v, options.width, options.height))
                 throw UsageError("--size needs WIDTHxHEIGHT with whole numbers from 1 to " +
                                  std::to_string(tools::kMaxFrameSide) + ", got '" + v + "'");
             options.sizeGiven = true;
         }},
        {"--plugin", [&](const std::string& v) { options.pluginPath = v; }},
        {"--frames",
         [&](const std::string& v) {
             // The range is 1 to kMaxFrames; 0 is refused, as with the frame rates.
             if (!tools::parseWholeNumber(v, kMaxFrames, options.frames) || options.frames == 0)
                 throw UsageError("--frames needs a whole number from 1 to " + std::to_string(kMaxFrames) + ", got '" +
                                  v + "'");
         }},
        {"--output-display",
         [&](const std::string& v) {
             std::uint32_t display = 0;
             // Held to 0 through kMaxDisplay, so the int cast below keeps the value.
             if (!tools::parseWholeNumber(v, kMaxDisplay, display))
                 throw UsageError("--output-display needs a display number from 0 to " +
                                  std::to_string(kMaxDisplay) + ", got '" + v + "'");
             options.outputDisplay = int(display);
         }},
        {"--max-fps",
         [&](const std::string& v) {
             // The same pattern as --camera-fps: 1 to kMaxFps.
             if (!tools::parseWholeNumber(v, kMaxFps, options.maxFps) || options.maxFps == 0)
                 throw UsageError("--max-fps needs a whole number from 1 to " + std::to_string(kMaxFps) +
                                  ", got '" + v + "'");
         }},
        {"--max-picture-mb", [&](const std::string& v) { tools::parsePictureLimit(v, options.maxPictureBytes); }},
        {"--screenshot",
         [&](const std::string& v) {
             // Only an empty name is refused; nothing is written while parsing.
             if (v.empty()) throw UsageError("--screenshot needs a file name");
             options.screenshot = v;
         }},
    };
    // Switches take no value. Each one sets a flag, except --no-panel, which clears panelShown.
    const tools::SwitchHandlers switches = {
        {"--help", tools::turnOn(options.help)},
        {"-h", tools::turnOn(options.help)},
        {"--fullscreen", tools::turnOn(options.fullscreen)},
        {"--fixed-step", tools::turnOn(options.fixedStep)},
        {"--wall-clock", tools::turnOn(options.wallClock)},
        {"--no-panel", [&] { options.panelShown = false; }},
        {"--camera-list", tools::turnOn(options.cameraList)},
        {"--version", tools::turnOn(options.version)},
    };
    // "orin-live clip.mp4" is "orin-live --input clip.mp4".
    tools::parseFlags(args, withValue, switches, takeInput);
    // Help, version and the camera list return before the joint checks, so "orin-live --help
    // --camera x --demo alpha" gives help instead of an error.
    if (options.help || options.version || options.cameraList) return options;
    // E.g. "orin-live clip.mp4 --demo luma" counts 2 here.
    if (sources > 1) throw UsageError("an input file, --input, --camera and --demo exclude each other; give one");
    // camera is empty only when --camera was not given, since an empty --camera value was refused
    // above.
    if (cameraSettings && options.camera.empty()) throw UsageError("--camera-size and --camera-fps need --camera");
    // An address to listen on has no use without a port.
    if (oscHostGiven && !options.oscPort) throw UsageError("--osc-host needs --osc-port");
    return options;
}

// The numbers and defaults in this text are written out by hand, not taken from the constants
// above or from the code that applies them. A changed limit or default needs changing here too.
std::string liveUsage() {
    return R"(orin-live: the Orin Petalfall effect live in a window, with a parameter
panel, over a camera, a video, still pictures or the built-in performer.

usage: orin-live [FILE | --input PATH | --camera DEVICE|NAME | --demo alpha|luma]
                 [--camera-size WxH] [--camera-fps F] [--look FILE]
                 [--param Name=value]... [--size WxH] [--plugin PATH]
                 [--osc-port N [--osc-host ADDRESS]]
                 [--fullscreen] [--output-display N] [--no-panel]
                 [--fixed-step] [--wall-clock] [--max-fps N]
                 [--frames N] [--screenshot FILE] [--max-picture-mb N]
       orin-live --camera-list

  FILE, --input PATH   a video file (any container and codec FFmpeg reads),
                       played in a loop, or still pictures (PNG, JPEG): one
                       file, a folder or a glob, shown at 30 per second
  --max-picture-mb N   refuse an input picture larger than N MiB decoded
                       (width x height x 4 bytes), read from its header
                       before decoding (default 256, at most 1024)
  --camera DEVICE|NAME a camera through FFmpeg's device layer (V4L2): its
                       device, e.g. /dev/video0, or its name as --camera-list
                       prints it (any case; a part of it names the one camera
                       whose name holds it)
  --camera-size WxH    ask the camera for this picture size
  --camera-fps F       ask the camera for F frames a second
  --camera-list        print each camera with its picture sizes and frame
                       rates, and exit
  --demo alpha|luma    the built-in performer (default: alpha)
  --look FILE          start with a look: a text file of "Name = value" lines
                       (as L saves it); parameters it does not name keep their
                       defaults
  --param Name=value   set a parameter at start, after --look, repeatable (as
                       orin-render)
  --size WxH           output size (default: the input's size, else 960x540);
                       the window shows it scaled with its aspect kept
  --plugin PATH        plugin module (default: the installed one, else the one
                       built with this tool)
  --osc-port N         take OSC remote control messages on UDP port N (0: a
                       free port, printed at start); off without it
  --osc-host ADDRESS   the address to listen on (default 127.0.0.1: this
                       machine only; 0.0.0.0: every network)
  --fullscreen         start in full screen (F toggles, Esc leaves it)
  --output-display N   show the picture alone, full screen, in a second
                       window on display N (0 the first), with the controls
                       in the main window; O opens and closes it
  --no-panel           start with the panel hidden (H shows it)
  --fixed-step         host time advances 1/30 s per frame instead of
                       following the clock (for tests and recordings: the
                       same run gives the same pictures)
  --wall-clock         run the effect on its own clock, as a VJ host without
                       a transport does, instead of on the window's time
  --max-fps N          draw at most N frames a second (spares the machine)
  --frames N           quit after the effect has rendered N frames
  --screenshot FILE    write the window (with the panel when shown) as PNG
                       when quitting
  --version            the version, and exit
  --help               this text

Keys: Up/Down select a parameter, Left/Right change it by a twentieth of its
range (options: the previous/next label), Return type a value for it;
Space pause; F full screen, Esc leave it; O the picture alone on the output
display (--output-display, else the display beside the window's); S save
the output as orin-live-YYYYmmdd-HHMMSS.png; R start/stop recording to
orin-live-YYYYmmdd-HHMMSS.mkv (FFV1); L save the look (every parameter) as
orin-look-YYYYmmdd-HHMMSS.txt; F5 load the current look (the last loaded or
saved) again; P print the orin-render command that renders this input at
this size with the parameters changed from their defaults; H hide the
panel; Q quit (while recording, Q twice: the recording is stopped and its
file completed). Each change, save and error is told on the message line
over the picture.

Drop a video, a picture or a folder on the window to play it instead (one
that cannot be read leaves the input as it was); drop a look file (.txt or
.look) to load it. Loading a look sets the parameters it does not name to
their defaults; a look with a mistake is refused whole, naming its line,
and changes nothing.

OSC messages (UDP): /orin/param/<Name> <value> sets a parameter (Name with
'_', '-' or %20 for its spaces, any case; a number, an option's label or
index, true/false); /orin/look <file> loads a look; /orin/input <path>
plays another input; /orin/pause [0|1] and /orin/record [0|1] pause and
record (no argument toggles). A message that cannot be used is told in one
line and ignored.

Pausing (Space) stops the effect: the last picture stays, and time goes on
from there when resumed. A recording holds what was shown: with --fixed-step
30 frames a second, otherwise each frame at the time it was shown.

Exit status: 0 done, 1 error (input, camera, look file, OSC port, GL
context, plugin, a GL error or a broken GL state contract), 2 bad command
line.
)";
}

}  // namespace orin::live
