// orin-gpu-estimate: what a frame of the effect at its defaults would cost on
// two graphics cards VJs use, worked out on paper: per pass, the texture
// reads, arithmetic and bytes written per pixel, counted from the programs
// as the plugin compiles them (SPIR-V from Debian's reference compiler,
// optimised and unrolled, SpirvCost.h), turned into milliseconds with each
// card's published rates. An estimate, not a measurement: see README.md.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bench/BenchOptions.h"
#include "bench/SpirvCompile.h"
#include "bench/SpirvCost.h"
#include "pipeline/FieldProgram.h"
#include "pipeline/FrameMath.h"
#include "pipeline_glsl.h"
#include "plugin/Tarn_Petalfall.h"

namespace {

using namespace orin::bench;

// Published figures (boost clock), from the TechPowerUp GPU database: FP32
// rate, texture fill rate (bilinear texels per second) and memory
// bandwidth. The laptop part shares system memory: LPDDR4X-4266 on a
// 128-bit bus, as in most laptops with it.
struct Card {
    const char* name;
    double fp32Tflops;
    double gigatexelsPerSecond;
    double gigabytesPerSecond;
};
const Card kCards[] = {
    {"Intel Iris Xe G7 96 EU", 1.690, 52.80, 68.3},
    {"NVIDIA GeForce RTX 3060", 12.74, 199.0, 360.0},
};
// A special function (sine, exponential, square root, division...) is
// counted as this many FP32 operations' time: such units run at a quarter
// of the FP32 rate or less. An assumption, not a published figure.
constexpr double kSpecialFunctionCost = 4.0;

// Flowers' loops, whose trip count depends on the picture: iterations per
// pixel at the defaults (first the cells read for the flowers present, then
// the flowers drawn), the mean over 8 x 4 pixel groups of the group's
// largest count on the demo performer at 1280x720 (README.md says how they
// were measured).
const std::vector<double> kFlowerLoopIterations = {1.55, 1.05};

enum class Resolution { Output, Field };

struct PassPlan {
    const char* bracket;
    const char* name;
    std::string text;
    Resolution resolution;
    double bytesWrittenPerPixel;
    // Textures read, each counted once from memory (the texture cache keeps
    // neighbouring reads): their resolution and bytes per texel.
    std::vector<std::pair<Resolution, double>> texturesRead;
    CostInputs inputs;
    bool onlyBigOutputs = false;  // the inertia low-pass: outputs above 4,000,000 pixels
};

CostInputs uniforms(std::initializer_list<std::pair<const char*, double>> values) {
    CostInputs inputs;
    for (const auto& [name, value] : values) inputs.uniforms[name] = value;
    return inputs;
}

// The main program with every parameter at its default.
PassPlan mainPass(bool bigOutput) {
    Tarn_Petalfall effect;
    CostInputs inputs;
    for (int i = 0; i < effect.parameterCount(); ++i) {
        const ffgl::ParameterDefinition* p = effect.parameter(static_cast<ffgl::uint32>(i));
        inputs.uniforms[p->name] = p->defaultValue;
    }
    inputs.uniforms["fxInertiaPre"] = bigOutput ? 1.0 : 0.0;
    inputs.unknownLoopIterations = kFlowerLoopIterations;
    return {"main",
            "main pass",
            effect.mainFragmentText(),
            Resolution::Output,
            4.0,
            {{Resolution::Output, 4.0}, {Resolution::Field, 8.0}, {Resolution::Field, 8.0}},
            inputs};
}

// The frame at the defaults: the stabilised input (the input at the output's
// size), the fields, the main pass straight into the host's framebuffer.
std::vector<PassPlan> framePasses(bool bigOutput) {
    using orin::fieldProgramText;
    namespace glsl = orin::glsl;
    const auto field8 = std::make_pair(Resolution::Field, 8.0);
    std::vector<PassPlan> passes = {
        {"stab", "input stabilisation", fieldProgramText(glsl::input_stab, "#define INPUT_SAME_SIZE 1\n"),
         Resolution::Output, 4.0, {{Resolution::Output, 4.0}, {Resolution::Output, 4.0}}, uniforms({{"warm", 1.0}})},
        {"fields", "mask", fieldProgramText(glsl::mask), Resolution::Field, 8.0, {{Resolution::Output, 4.0}},
         uniforms({{"maskMode", 0.0}})},
        {"fields", "horizontal blur", fieldProgramText(glsl::blur), Resolution::Field, 8.0, {field8},
         uniforms({{"passIndex", 0.0}})},
        {"fields", "vertical blur", fieldProgramText(glsl::blur), Resolution::Field, 8.0, {field8},
         uniforms({{"passIndex", 1.0}})},
        {"fields", "mask stabilisation", fieldProgramText(glsl::mask_stab), Resolution::Field, 8.0, {field8, field8},
         uniforms({{"warm", 1.0}})},
        {"fields", "motion", fieldProgramText(glsl::motion), Resolution::Field, 8.0,
         {{Resolution::Output, 4.0}, field8}, uniforms({{"warm", 1.0}})},
        {"fields", "physics", fieldProgramText(glsl::physics), Resolution::Field, 16.0, {field8, field8, field8},
         uniforms({{"warm", 1.0}})},
        {"fields", "inertia low-pass", fieldProgramText(glsl::inertia), Resolution::Field, 8.0, {field8}, {}, true},
    };
    passes.push_back(mainPass(bigOutput));
    return passes;
}

struct PassCost {
    ShaderCost perPixel;
    CostReport report;
};

struct Options {
    std::vector<FrameSize> sizes = {{1920, 1080}, {1280, 720}};
    bool help = false;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--sizes" && i + 1 < argc) {
            options.sizes = parseSizes(argv[++i]);
        } else if (arg.rfind("--sizes=", 0) == 0) {
            options.sizes = parseSizes(arg.substr(8));
        } else {
            throw UsageError("unknown option '" + arg + "'");
        }
    }
    return options;
}

const char* kUsage =
    "usage: orin-gpu-estimate [--sizes WxH[,WxH...]]\n"
    "Estimates on paper what a frame of the effect at its default parameters costs on two graphics\n"
    "cards: per pass the texture reads, arithmetic and bytes written per pixel, counted from the\n"
    "programs as the plugin compiles them (glslangValidator and spirv-opt), turned into milliseconds\n"
    "with the cards' published rates. Default sizes 1920x1080,1280x720.\n";

double milliseconds(const Card& card, const PassCost& cost, const PassPlan& pass, double pixels, double fieldPixels,
                    double outputPixels) {
    const ShaderCost& c = cost.perPixel;
    const double operationsPerSecond = card.fp32Tflops * 1e12 / 2.0;  // an FMA is two FLOPs
    const double arithmetic = pixels * (c.arithmetic + kSpecialFunctionCost * c.special) / operationsPerSecond;
    const double texturing = pixels * c.textureReads / (card.gigatexelsPerSecond * 1e9);
    double bytes = pixels * pass.bytesWrittenPerPixel;
    for (const auto& [resolution, perTexel] : pass.texturesRead)
        bytes += perTexel * (resolution == Resolution::Field ? fieldPixels : outputPixels);
    const double memory = bytes / (card.gigabytesPerSecond * 1e9);
    return 1e3 * std::max({arithmetic, texturing, memory});
}

int run(const Options& options) {
    std::printf("GPU ESTIMATE ON PAPER, not a measurement: per pass of a frame at the default parameters,\n"
                "what one pixel costs (counted from the compiled programs) times the pixels, at each card's\n"
                "published rates; a pass takes the longest of its arithmetic, texturing and memory times.\n"
                "Special functions count %.0f FP32 operations each. Cards: ",
                kSpecialFunctionCost);
    for (const Card& card : kCards)
        std::printf("%s (%.2f TFLOPS, %.1f GTexel/s, %.1f GB/s)%s", card.name, card.fp32Tflops,
                    card.gigatexelsPerSecond, card.gigabytesPerSecond, &card == &kCards[1] ? ".\n" : "; ");

    for (const FrameSize& size : options.sizes) {
        const double outputPixels = double(size.width) * double(size.height);
        const int fieldHeight = orin::fieldHeightFor(int(size.width), int(size.height));
        const double fieldPixels = 480.0 * fieldHeight;
        const bool bigOutput = outputPixels > 4000000.0;
        std::printf("\n%ux%u (fields 480x%d)\n\n", size.width, size.height, fieldHeight);
        std::printf("| pass | pixels | texture reads/px | arithmetic ops/px | special functions/px |"
                    " bytes written/px |");
        for (const Card& card : kCards) std::printf(" %s ms |", card.name);
        std::printf("\n|---|---:|---:|---:|---:|---:|");
        for (std::size_t i = 0; i < std::size(kCards); ++i) std::printf("---:|");
        std::printf("\n");
        std::vector<double> totals(std::size(kCards), 0.0);
        for (const PassPlan& pass : framePasses(bigOutput)) {
            if (pass.onlyBigOutputs && !bigOutput) continue;
            PassCost cost;
            cost.report = costOfFragmentShader(compileFragmentToSpirv(pass.text), pass.inputs);
            cost.perPixel = cost.report.perInvocation;
            const double pixels = pass.resolution == Resolution::Field ? fieldPixels : outputPixels;
            std::printf("| %s (%s) | %.0f | %.1f | %.0f | %.0f | %.0f |", pass.name, pass.bracket, pixels,
                        cost.perPixel.textureReads, cost.perPixel.arithmetic, cost.perPixel.special,
                        pass.bytesWrittenPerPixel);
            for (std::size_t i = 0; i < std::size(kCards); ++i) {
                const double ms = milliseconds(kCards[i], cost, pass, pixels, fieldPixels, outputPixels);
                totals[i] += ms;
                std::printf(" %.3f |", ms);
            }
            std::printf("\n");
        }
        std::printf("| **frame** | | | | | |");
        for (double total : totals) std::printf(" **%.2f** |", total);
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parse(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orin-gpu-estimate: %s\n(see orin-gpu-estimate --help)\n", error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    try {
        return run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orin-gpu-estimate: %s\n", error.what());
        return 1;
    }
}
