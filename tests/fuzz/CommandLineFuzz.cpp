// Fuzz target: the command lines of the tools (orin-render, orin-live,
// orin-soak, orin-bench) through their parsers and the shared flag loop.
// The first byte picks the tool; the rest, split at NUL bytes, are the
// arguments. Any outcome but options or a UsageError is a fault.
#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchOptions.h"
#include "tools/common/ToolError.h"
#include "tools/live/LiveOptions.h"
#include "tools/render/RenderOptions.h"
#include "tools/soak/SoakOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<std::string> args(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(char(data[i]));
    }
    try {
        switch (data[0] % 4) {
            case 0: orin::render::parseRenderOptions(args); break;
            case 1: orin::live::parseLiveOptions(args); break;
            case 2: orin::soak::parseSoakOptions(args); break;
            default: orin::bench::parseBenchOptions(args); break;
        }
    } catch (const orin::tools::UsageError&) {
    }
    return 0;
}
