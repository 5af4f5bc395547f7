/*
 * Turns orin-bench's argument list into a BenchOptions and, for --against, finds the module file a
 * path names. parseBenchOptions builds two handler tables: value flags and on/off switches. Every
 * handler writes into the one options object it captures by reference and throws UsageError on bad
 * text. tools::parseFlags then dispatches the arguments to these handlers. Rules that tie one flag
 * to another are checked only after all flags have been handled. benchUsage holds the help text,
 * whose defaults must match BenchOptions' initializers.
 */
#include "bench/BenchOptions.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tools/common/CommandLineFlags.h"
#include "tools/common/CommandLineValues.h"

namespace orin::bench {
namespace {

// Upper bound shared by --frames, --reference-frames and --warmup.
constexpr std::uint32_t kMaxFrames = 100000;
constexpr std::uint32_t kMaxAlternations = 1000;

// The minimum is 1 for the frame counts and 0 for --warmup. So "0" fails for --frames with
// "--frames needs a whole number from 1 to 100000, got '0'", but is accepted for --warmup.
std::uint32_t parseFrameCount(const std::string& flag, const std::string& text, std::uint32_t minimum) {
    std::uint32_t value = 0;
    // A value is kept only when parseWholeNumber accepts it with kMaxFrames as its bound and it is
    // not below `minimum`.
    if (!tools::parseWholeNumber(text, kMaxFrames, value) || value < minimum)
        throw UsageError(flag + " needs a whole number from " + std::to_string(minimum) + " to " +
                         std::to_string(kMaxFrames) + ", got '" + text + "'");
    return value;
}

}  // namespace

// Walks the comma-separated items left to right. For "1280x720,1920x1080", the first comma is at
// 8, giving "1280x720" and start 9. The next find returns npos, clamped to 17, giving "1920x1080"
// and start 18, which ends the loop. Because the loop runs while start <= size, empty text, a
// trailing comma or ",," still hand an empty item to parseFrameSize.
std::vector<FrameSize> parseSizes(const std::string& text) {
    std::vector<FrameSize> sizes;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Clamping npos to the text's size makes the last item run to the end and pushes start one
        // past it, which stops the loop.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        FrameSize size;
        // The message quotes the whole --sizes text, not just the item that failed.
        if (!tools::parseFrameSize(item, size.width, size.height))
            throw UsageError("--sizes needs WIDTHxHEIGHT[,WIDTHxHEIGHT...] with whole numbers from 1 to " +
                             std::to_string(tools::kMaxFrameSide) + ", got '" + text + "'");
        sizes.push_back(size);
        start = comma + 1;
    }
    return sizes;
}

// Each handler overwrites its field, except --param, which appends one assignment per call.
BenchOptions parseBenchOptions(const std::vector<std::string>& args) {
    BenchOptions options;
    // Holds a flag's name rather than a bool so that the --against error can say which reference
    // flag was handled last.
    std::string referenceGiven;  // the reference option seen, if any
    // Needed because `alternations` starts at its default of 5, so the field alone cannot show
    // whether the flag was given.
    bool alternationsGiven = false;
    const tools::FlagHandlers withValue = {
        {"--frames", [&](const std::string& v) { options.frames = parseFrameCount("--frames", v, 1); }},
        {"--reference-frames",
         [&](const std::string& v) {
             // Counts as a reference flag too: with --against no reference module renders, so a
             // reference frame count would be meaningless.
             options.referenceFrames = parseFrameCount("--reference-frames", v, 1);
             referenceGiven = "--reference-frames";
         }},
        {"--warmup", [&](const std::string& v) { options.warmup = parseFrameCount("--warmup", v, 0); }},
        {"--sizes", [&](const std::string& v) { options.sizes = parseSizes(v); }},
        {"--plugin", [&](const std::string& v) { options.pluginPath = v; }},
        {"--reference",
         [&](const std::string& v) {
             options.referencePath = v;
             referenceGiven = "--reference";
         }},
        {"--against", [&](const std::string& v) { options.againstPath = v; }},
        {"--alternations",
         [&](const std::string& v) {
             // Parses straight into the options field; the throw follows any rejected value,
             // including 0.
             if (!tools::parseWholeNumber(v, kMaxAlternations, options.alternations) || options.alternations < 1)
                 throw UsageError("--alternations needs a whole number from 1 to " + std::to_string(kMaxAlternations) +
                                  ", got '" + v + "'");
             alternationsGiven = true;
         }},
        {"--param", [&](const std::string& v) { options.parameters.push_back(tools::parseParameterAssignment(v)); }},
    };
    // Both --help and -h set the same field.
    const tools::SwitchHandlers switches = {
        {"--help", tools::turnOn(options.help)},
        {"-h", tools::turnOn(options.help)},
        {"--version", tools::turnOn(options.version)},
        {"--gl-call-detail", tools::turnOn(options.glCallDetail)},
        {"--pass-times", tools::turnOn(options.passTimes)},
    };
    tools::parseFlags(args, withValue, switches);
    // Returning here skips the cross-flag checks, so "--help --against a --reference b" still
    // yields help instead of an error.
    if (options.help || options.version) return options;
    // Two plugins measured against each other leave the reference out.
    if (!options.againstPath.empty() && !referenceGiven.empty())
        throw UsageError(referenceGiven + " has no meaning with --against (no reference module is measured)");
    // Alternations describe the block mode of --against only.
    if (options.againstPath.empty() && alternationsGiven) throw UsageError("--alternations needs --against");
    return options;
}

// Keep the defaults quoted here in step with the initializers in BenchOptions.
std::string benchUsage() {
    return "usage: orin-bench [options]\n"
           "Renders frames of the plugin and of a pass-through reference module through the\n"
           "headless host and prints the median milliseconds per frame (PROCESS_OPENGL + glFinish)\n"
           "and the plugin's ratio to the reference at each size.\n"
           "\n"
           "  --frames N           measured plugin frames per size (default 5)\n"
           "  --reference-frames N measured reference frames per size, interleaved with the\n"
           "                       plugin's (default 24; never fewer than the plugin's)\n"
           "  --warmup N           frames rendered first, at least; the warm-up goes on until the\n"
           "                       frame time settles (default 2)\n"
           "  --sizes WxH[,WxH]    output sizes (default 1280x720,1920x1080)\n"
           "  --plugin PATH        plugin module (default: Orin_Petalfall built with this tool)\n"
           "  --reference PATH     reference module (default: Orin_Passthrough built with this tool)\n"
           "  --param Name=value   set a plugin parameter, e.g. --param Density=0.8 (repeatable)\n"
           "  --against PATH       measure the plugin against another plugin module (a file, or a build\n"
           "                       folder holding plugin/Orin_Petalfall.so) instead of the reference:\n"
           "                       both render the same frames in alternating blocks of --frames frames\n"
           "                       in one run; prints each one's median and the ratio plugin / against\n"
           "  --alternations N     blocks per module and size with --against (default 5); the ratio is\n"
           "                       the median of the blocks' ratios\n"
           "  --gl-call-detail     also list GL calls per frame by entry point\n"
           "  --pass-times         switch the plugin's pass timer on (FX_PASS_TIMES) and report GPU ms per\n"
           "                       pass group next to the frame; the plugin then renders 30 measured\n"
           "                       frames per size (with --against: per block), whatever --frames says\n"
           "  --version            the version, and exit\n"
           "  --help               this text\n";
}

// Tries, in order, the path as a file, then the folder's plugin/<fileName>, then <fileName>
// directly in the folder. For a build folder "build" and "Orin_Petalfall.so", this gives
// "build/plugin/Orin_Petalfall.so" when that file exists. A file path comes back exactly as given;
// a found folder entry comes back lexically normalised.
std::string locatePluginModule(const std::string& path, const std::string& fileName) {
    namespace fs = std::filesystem;
    // The error_code overloads report filesystem failures here instead of throwing, so an
    // unreadable path counts as neither file nor folder. The code never reads this value.
    std::error_code error;
    if (fs::is_regular_file(path, error)) return path;
    if (fs::is_directory(path, error)) {
        for (const fs::path& candidate : {fs::path(path) / "plugin" / fileName, fs::path(path) / fileName})
            if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
        // Reached when the folder holds neither candidate.
        throw UsageError("--against: no plugin/" + fileName + " or " + fileName + " in the folder '" + path + "'");
    }
    throw UsageError("--against: no module file or build folder at '" + path + "'");
}

}  // namespace orin::bench
