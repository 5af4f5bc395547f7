/*
 * Turns orin-render's argument list into RenderOptions. Each flag that takes a value and each
 * switch is a lambda writing into a single RenderOptions; tools::parseFlags calls them, and the
 * rules that span several flags are checked after all arguments have been seen. The value parsers
 * check their text and throw UsageError naming the flag and the bad value. Help and version return
 * before those rules, and renderUsage supplies the help text.
 */
#include "tools/render/RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "media/FileNames.h"
#include "tools/common/CommandLineFlags.h"
#include "tools/common/CommandLineValues.h"

namespace orin::render {
namespace {

// Upper bound for --frames, also quoted in its error message.
constexpr std::uint32_t kMaxFrames = 1000000;

// Text is accepted only if strtod uses all of it: "30" and "29.97" pass, "30fps" stops early, ""
// is empty, "1e999" sets ERANGE, "nan" and "inf" are not finite, "0" and "-5" are not positive,
// and max itself is allowed.
double parsePositive(const std::string& flag, const std::string& text, double max) {
    // strtod sets errno only on failure, so a stale ERANGE left from earlier would reject valid
    // text.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value) ||
        value <= 0 || value > max)
        throw UsageError(flag + " needs a number greater than 0 and at most " + std::to_string(int(max)) +
                         ", got '" + text + "'");
    return value;
}

// "none" returns the default no-padding value; "pow2" pads to powers of two; a number such as "8"
// pads by that many texels, and text tools::parseWholeNumber refuses with the 4096 limit throws.
Padding parsePadding(const std::string& text) {
    Padding padding;
    if (text == "none") return padding;
    if (text == "pow2") {
        padding.mode = Padding::Mode::PowerOfTwo;
        return padding;
    }
    if (!tools::parseWholeNumber(text, 4096, padding.texels))
        throw UsageError("--pad needs none, pow2 or a texel count up to 4096, got '" + text + "'");
    // "0" becomes None, so Mode::Texels never carries a zero count.
    padding.mode = padding.texels ? Padding::Mode::Texels : Padding::Mode::None;
    return padding;
}

// -1 marks a character that is not a hex digit; parseColour checks both digits of each pair for
// it.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Video names the tool does not write; taken as a folder name, they would
// give a folder of PNG frames where a video was expected.
bool isOtherVideoName(const std::string& out) {
    // Entries are lowercase with their dot. .mp4, .mov and .mkv are not listed, and a name whose
    // extension is not listed is taken as a folder.
    static const char* const kOthers[] = {".avi", ".webm", ".gif", ".mpg", ".mpeg", ".m4v",
                                          ".wmv", ".flv",  ".ts",  ".mts", ".m2ts", ".ogv"};
    const std::string extension = media::lowerExtension(out);
    for (const char* other : kOthers)
        if (extension == other) return true;
    return false;
}

}  // namespace

// Names are matched before hex, and the '#' is optional: "ff8000" and "#FF8000" both give {255,
// 128, 0}.
Colour parseColour(const std::string& text) {
    if (text == "black") return {0, 0, 0};
    if (text == "white") return {255, 255, 255};
    if (text == "grey" || text == "gray") return {128, 128, 128};
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    Colour colour{};
    // Exactly 6 digits are required, so "#fff" is refused; the loop stops at the first bad pair.
    bool ok = hex.size() == 6;
    for (std::size_t i = 0; ok && i < 3; ++i) {
        const int high = hexDigit(hex[2 * i]), low = hexDigit(hex[2 * i + 1]);
        ok = high >= 0 && low >= 0;
        // Each byte is high * 16 + low: "80" gives 8 * 16 + 0 = 128.
        colour[i] = std::uint8_t(high * 16 + low);
    }
    if (!ok) throw UsageError("--background needs #RRGGBB, black, white or grey, got '" + text + "'");
    return colour;
}

// Adds the flag's message to tools::parseFrameSize, which does the parsing and range check.
void parseSize(const std::string& text, std::uint32_t& width, std::uint32_t& height) {
    if (!tools::parseFrameSize(text, width, height))
        throw UsageError("--size needs WIDTHxHEIGHT with whole numbers from 1 to " +
                         std::to_string(tools::kMaxFrameSide) + ", got '" + text + "'");
}

// Each handler captures options by reference; --param appends one assignment per call, while the
// other value handlers overwrite their field.
RenderOptions parseRenderOptions(const std::vector<std::string>& args) {
    RenderOptions options;
    // These are needed because the fields alone cannot tell: demo defaults to Alpha, the value
    // "--demo alpha" also sets, and an empty outDir could mean no --out or "--out=".
    bool demoGiven = false;
    bool outGiven = false;
    const tools::FlagHandlers withValue = {
        {"--plugin", [&](const std::string& v) { options.pluginPath = v; }},
        {"--out", [&](const std::string& v) { options.outDir = v; outGiven = true; }},
        {"--frames",
         [&](const std::string& v) {
             // 0 is refused on its own because it would render nothing; the upper bound is
             // kMaxFrames.
             if (!tools::parseWholeNumber(v, kMaxFrames, options.frames) || options.frames == 0)
                 throw UsageError("--frames needs a whole number from 1 to " + std::to_string(kMaxFrames) +
                                  ", got '" + v + "'");
             // The default of 30 is also a value a user could give, so framesGiven records an
             // explicit --frames separately.
             options.framesGiven = true;
         }},
        {"--size",
         [&](const std::string& v) {
             parseSize(v, options.width, options.height);
             options.sizeGiven = true;
         }},
        {"--fps",
         [&](const std::string& v) {
             options.fps = parsePositive("--fps", v, 1000);
             options.fpsGiven = true;
         }},
        {"--background", [&](const std::string& v) { options.background = parseColour(v); }},
        {"--bpm", [&](const std::string& v) { options.bpm = parsePositive("--bpm", v, 999); }},
        {"--param", [&](const std::string& v) { options.parameters.push_back(parseParameterAssignment(v)); }},
        {"--look",
         [&](const std::string& v) {
             // An empty look is refused so that an empty options.look keeps meaning no look file.
             if (v.empty()) throw UsageError("--look needs a look file");
             options.look = v;
         }},
        {"--input", [&](const std::string& v) { options.input = v; }},
        {"--demo",
         [&](const std::string& v) {
             // An empty result from parseDemoKind means the text named no known kind.
             const auto kind = media::parseDemoKind(v);
             if (!kind) throw UsageError("--demo needs alpha or luma, got '" + v + "'");
             options.demo = *kind;
             demoGiven = true;
         }},
        {"--pad", [&](const std::string& v) { options.padding = parsePadding(v); }},
        {"--max-picture-mb", [&](const std::string& v) { tools::parsePictureLimit(v, options.maxPictureBytes); }},
    };
    // -h and -q set the same fields as --help and --quiet.
    const tools::SwitchHandlers switches = {
        {"--help", [&] { options.help = true; }},
        {"-h", [&] { options.help = true; }},
        {"--version", tools::turnOn(options.version)},
        {"--strict", [&] { options.strict = true; }},
        {"--keep-going", tools::turnOn(options.keepGoing)},
        {"--wall-clock", tools::turnOn(options.wallClock)},
        {"--quiet", [&] { options.quiet = true; }},
        {"-q", [&] { options.quiet = true; }},
        {"--list-params", [&] { options.listParameters = true; }},
    };

    // Handlers run as their flags are met; the checks that need several flags follow.
    tools::parseFlags(args, withValue, switches);

    // Help and version need nothing else, so "orin-render --help" does not fail for lacking --out.
    if (options.help || options.version) return options;
    // An explicit --demo next to a non-empty --input is a contradiction; an empty input already
    // means the demo performer.
    if (!options.input.empty() && demoGiven) throw UsageError("--input and --demo exclude each other");
    // --list-params alone only prints the plugin's parameters, so it needs no --out.
    if (!outGiven && !options.listParameters) throw UsageError("--out DIR is required");
    if (outGiven && options.outDir.empty()) throw UsageError("--out needs a folder name");
    // For example "--out clip.webm" is refused here instead of silently making a folder named
    // clip.webm, while "--out clip.mp4" and "--out frames" pass.
    if (outGiven && isOtherVideoName(options.outDir))
        throw UsageError("--out '" + options.outDir +
                         "': the video files written are .mp4 (H.264), .mov (ProRes 4444) and .mkv (FFV1); "
                         "any other name is a folder for PNG frames");
    return options;
}

// The raw string is returned exactly as written, so its line breaks and column alignment are
// printed unchanged.
std::string renderUsage() {
    return R"(orin-render: render the Orin Petalfall effect over footage or the built-in
performer, headless, into PNG frames or a video file.

usage: orin-render --out DIR|FILE [options]

  --out DIR            folder for frame_0000.png, ... (created if missing)
  --out FILE.mp4       H.264 video (yuv420p), the picture laid over --background
  --out FILE.mov       ProRes 4444 video with alpha
  --out FILE.mkv       FFV1 video with alpha, lossless
                       (a video is written under a hidden temporary name and
                       renamed when complete)
  --frames N           number of frames (default: all of a video input, else 30)
  --size WxH           output size (default: the input's size, else 640x360)
  --fps F              frames per second; frame i is rendered at time i/F
                       (default: a video input's own timestamps, else 30)
  --wall-clock         run the effect on its own clock, as a VJ host without
                       a transport does: its flowers then move with the time
                       each frame takes to render, not with the video's time,
                       and two runs differ
  --background COLOUR  #RRGGBB, black, white or grey: under the picture in .mp4
                       output (default black)
  --bpm B              tempo for the beat info, 4 beats per bar (default 120)
  --param Name=value   set a parameter, repeatable. Name as registered (Body_Tint)
                       or its display name ("Body Tint"); option parameters take a
                       label (Palette=Gold) or an index (Palette=1)
  --look FILE          set the parameters a look file names (as orin-live
                       saves it: one "Name = value" a line); the others keep
                       their defaults, and --param values apply after it
  --input PATH         footage: a video file (any container and codec FFmpeg
                       reads), or still pictures (PNG of any kind, JPEG): one
                       file, a folder or a glob, sorted by name, looped if
                       fewer than N
  --max-picture-mb N   refuse an input picture larger than N MiB decoded
                       (width x height x 4 bytes), read from its header
                       before decoding (default 256, at most 1024)
  --demo alpha|luma    the built-in performer: alpha-matted figure (default) or an
                       opaque bright figure on a dark background for luma keys
  --pad none|pow2|N    pad the input texture (to powers of two, or by N texels)
                       with magenta, to check that the plugin respects maxUV
  --plugin PATH        plugin module (default: the installed one, else the one
                       built with this tool)
  --list-params        print the plugin's parameters and exit
  --strict             fail when the plugin changes GL state or raises GL errors
  --keep-going         render a video input's damaged frames as the decoder
                       makes them (hiding what it can) and list them at the
                       end, instead of stopping with an error naming the first
  --quiet, -q          no progress and no summary; errors and warnings only
  --version            the version, and exit
  --help               this text

Progress: on a terminal one line updated in place on standard error;
otherwise one "frame i/N" line per frame on standard output.

Every frame is rendered at its own time (above), so a render does not depend
on how fast the machine is, and the same command gives the same bytes.

A damaged video input stops the run at the first damaged frame (see the
README for what is detected), unless --keep-going.

Exit status: 0 done, 1 error (no video file; in a folder nothing or only
some frames written; a look file that cannot be read or used, named with
its line), 2 bad command line (an unknown parameter or value included),
128 + signal when interrupted (SIGINT, SIGTERM, SIGHUP: a second one, or a
read or write that does not return within 10 s, ends the tool at once by
that signal, its temporary files removed). A closed standard output or the
file size limit is an error like a full disk.
)";
}

}  // namespace orin::render
