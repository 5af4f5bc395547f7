/*
 * Turns the orin-soak argument list into SoakOptions, checks each value against its range, and
 * turns the options back into a command line that repeats a run. parseSoakOptions builds two
 * handler tables, one for flags that take a value and one for plain switches. tools::parseFlags
 * hands each argument to them. Only after that does it check --until against --frames, because
 * --frames may come after --until on the command line. Every bad value raises UsageError naming
 * the flag, the accepted range and the text given.
 */
#include "tools/soak/SoakOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "tools/common/CommandLineFlags.h"
#include "tools/common/CommandLineValues.h"

namespace orin::soak {
namespace {

// Accepts only what tools::parseWholeNumber accepts with max as its bound, then also rejects
// anything under min; e.g. --frames 0 with min 1 fails with "needs a whole number from 1 to
// 100000000, got '0'".
std::uint32_t parseCount(const std::string& flag, const std::string& text, std::uint32_t min, std::uint32_t max) {
    std::uint32_t value = 0;
    if (!tools::parseWholeNumber(text, max, value) || value < min)
        throw UsageError(flag + " needs a whole number from " + std::to_string(min) + " to " +
                             std::to_string(max) + ", got '" + text + "'");
    return value;
}

double parseNumber(const std::string& flag, const std::string& text, double min, double max) {
    // errno is cleared first so that an ERANGE left by an earlier library call is not taken for
    // this one's.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Empty text needs its own test because strtod then stops at the start, which is also the end.
    // The end test rejects trailing text such as "2x". isfinite rejects "inf" and "nan", which
    // strtod parses; a NaN would also pass both bound tests, since every comparison with NaN is
    // false.
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value) ||
        value < min || value > max) {
        char range[64];
        // %g keeps the range short in the message: 0.25 and 8 print as "0.25" and "8".
        std::snprintf(range, sizeof range, "from %g to %g", min, max);
        throw UsageError(flag + " needs a number " + range + ", got '" + text + "'");
    }
    return value;
}

}  // namespace

SoakOptions parseSoakOptions(const std::vector<std::string>& args) {
    SoakOptions options;
    // Each handler writes straight into options through its by-reference capture; the tables live
    // only for this call.
    const tools::FlagHandlers withValue = {
        {"--frames", [&](const std::string& v) { options.frames = parseCount("--frames", v, 1, kMaxSoakFrames); }},
        {"--seed", [&](const std::string& v) { options.seed = parseCount("--seed", v, 0, 0xFFFFFFFFu); }},
        {"--plugin",
         [&](const std::string& v) {
             // An empty path is refused here; the empty pluginPath that stands for the default
             // module is reached by leaving --plugin out.
             if (v.empty()) throw UsageError("--plugin needs a path");
             options.pluginPath = v;
         }},
        {"--size-scale",
         [&](const std::string& v) { options.sizeScale = parseNumber("--size-scale", v, kMinSizeScale, kMaxSizeScale); }},
        {"--debris-share", [&](const std::string& v) { options.debrisShare = parseNumber("--debris-share", v, 0, 0.9); }},
        {"--wide", [&](const std::string& v) { options.wideShare = parseNumber("--wide", v, 0, 1); }},
        {"--show", [&](const std::string& v) { options.show = parseCount("--show", v, 0, 100000); }},
        {"--until",
         [&](const std::string& v) {
             // The bound is one below kMaxSoakFrames because calls are numbered from 0; the
             // tighter bound against the actual --frames is checked after all flags are read.
             options.until = parseCount("--until", v, 0, kMaxSoakFrames - 1);
             // Needed because 0 is both a valid call number and the unset value of until, so the
             // field alone cannot tell whether the flag was given.
             options.untilGiven = true;
         }},
        {"--progress", [&](const std::string& v) { options.progress = parseCount("--progress", v, 0, kMaxSoakFrames); }},
    };
    // -h and --help set the same field.
    const tools::SwitchHandlers switches = {
        {"--help", [&] { options.help = true; }},
        {"--version", [&] { options.version = true; }},
        {"-h", [&] { options.help = true; }},
        {"--trace", [&] { options.trace = true; }},
        {"--wall-clock", [&] { options.wallClock = true; }},
    };

    tools::parseFlags(args, withValue, switches);
    // Example: --frames 2000 --until 2000 fails, since that run has calls 0 to 1999; --until 1999
    // passes.
    if (options.untilGiven && options.until >= options.frames)
        throw UsageError("--until " + std::to_string(options.until) + " is past the last call (--frames " +
                             std::to_string(options.frames) + " runs calls 0 to " +
                             std::to_string(options.frames - 1) + ")");
    return options;
}

// Writes only the options that shape the plan and the pixels; --show, --progress and --plugin are
// left out. Size scale, debris share and wide share appear only when they differ from the
// SoakOptions defaults, so a default run comes out as "--frames 2000 --seed 1 --until 146
// --trace".
std::string repeatArguments(const SoakOptions& options, std::uint64_t until) {
    char text[256];
    std::snprintf(text, sizeof text, "--frames %u --seed %u", options.frames, options.seed);
    std::string line = text;
    if (options.sizeScale != 1.0) {
        // %.17g prints enough digits for the double to parse back to the same value, so the
        // repeated run gets exactly the same settings.
        std::snprintf(text, sizeof text, " --size-scale %.17g", options.sizeScale);
        line += text;
    }
    if (options.debrisShare != 0.1) {
        std::snprintf(text, sizeof text, " --debris-share %.17g", options.debrisShare);
        line += text;
    }
    if (options.wideShare != 0.0) {
        std::snprintf(text, sizeof text, " --wide %.17g", options.wideShare);
        line += text;
    }
    // Passed on so the repeat uses the same clock, although the usage text calls such runs not
    // repeatable.
    if (options.wallClock) line += " --wall-clock";
    // --trace is always added so the repeated run prints one line per call up to the failing one.
    line += " --until " + std::to_string(until) + " --trace";
    return line;
}

std::string soakUsage() {
    // Raw string, so the help text reads here exactly as it prints.
    return R"(orin-soak: drive the Orin Petalfall module for a long run with hostile host input, checking after every call.

usage: orin-soak [--frames N] [--seed S] [options]

Five instances (four in one GL context, one in a second), calls interleaved
between the contexts. Every call the host sends a few parameter values
(hostile ones in short bursts: NaN, infinities, +-1e30, just past the range,
option indices past the list), host time that mostly advances but also stands
still, jumps, steps back or is NaN, and beat info with odd tempo and phase.
Viewports with a non-zero origin inside larger RGBA16F targets change size
and aspect; instances are re-created and re-initialised (also in the other
context) now and then, and the second context is destroyed and made anew.
Everything follows from the seed.

Checks: the host's GL state after every plugin call, GL errors, every output
pixel (finite, in 0..1, premultiplied, nothing drawn outside the viewport,
nothing left undrawn inside it), parameter values read back, and the GL
object census of each context once all instances are gone.

  --frames N           PROCESS_OPENGL calls over all instances (default 2000)
  --seed S             seed of the whole run, 0..4294967295 (default 1)
  --plugin PATH        plugin module (default: the installed one, else the one
                       built with this tool)
  --size-scale F       multiplies viewport and input sizes, 0.25..8 (default 1:
                       sizes from 48x27 to 168x72)
  --debris-share F     share of calls with a debris material on (default 0.1)
  --wide F             share of viewports that are wide strips, 30:1 to 60:1,
                       0..1 (default 0). The analysis fields are 480 texels
                       wide and 480/aspect rows high (at least 16), so a strip's
                       frame costs a fraction of a 16:9 one: --wide 0.9 is the
                       quick way through many frames
  --show N             failures printed in detail (default 10), besides the
                       first of each other kind; the summary lists every kind
  --progress N         a progress line every N calls (default: none)
  --until N            stop after call N (0-based) of the run --frames plans:
                       the calls up to there are the same as in the full run
  --trace              one line per call: slot, context, events, values, time
  --wall-clock         the plugin on its own real-time clock, as in a host
                       without a transport, instead of the host time sent
                       with each call (not repeatable)
  --version            the version, and exit
  --help               this text

The last line sums the run up; the exit status is 0 only when every failure
count in it is 0 (1 otherwise, 2 for a bad command line).
)";
}

}  // namespace orin::soak
