// orin-footage-bench: milliseconds per frame that orin-render spends on
// video files, apart from the effect: encoding into each output format and
// decoding the result (whole-file check, decoding and conversion to
// premultiplied RGBA), through the footage layer orin-render writes and
// reads with, over the built-in performer's pictures.
//   orin-footage-bench [FRAMES] [WIDTHxHEIGHT]      (default 30 1280x720)
// With --render it measures orin-render's whole frame instead, next to the
// effect's own (RenderPipelineBench.h):
//   orin-footage-bench --render [options]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/RenderPipelineBench.h"
#include "media/DemoPerformer.h"
#include "media/VideoWriter.h"
#include "tools/common/CommandLineValues.h"
#include "tools/common/EffectClock.h"
#include "tools/common/ToolVersion.h"
#include "tools/footage/FrameSink.h"
#include "tools/footage/FrameSource.h"

namespace {

using namespace orin;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // The effect follows the host time sent with each frame (here and in
    // the orin-render runs started from here), whatever the machine's speed.
    tools::useEffectClock(tools::EffectClock::Host);
    if (argc > 1 && std::string(argv[1]) == "--version") {
        std::printf("%s\n", tools::versionLine("orin-footage-bench").c_str());
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--render")
        return bench::runRenderPipelineBench(std::vector<std::string>(argv + 2, argv + argc));
    std::uint32_t frames = 30, width = 1280, height = 720;
    if ((argc > 1 && (!tools::parseWholeNumber(argv[1], 10000, frames) || frames == 0)) ||
        (argc > 2 && !tools::parseFrameSize(argv[2], width, height)) || argc > 3) {
        std::fprintf(stderr, "usage: orin-footage-bench [FRAMES] [WIDTHxHEIGHT]\n");
        return 2;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "orin-footage-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::vector<media::Image> pictures;
    for (std::uint32_t i = 0; i < frames; ++i)
        pictures.push_back(media::toPremultiplied(media::makeDemoFrame(width, height, i / 30.0, media::DemoKind::Alpha)));

    std::printf("%u frames at %ux%u, ms per frame\n%-14s %10s %10s %12s\n", frames, width, height, "format", "encode",
                "decode", "file bytes");
    int status = 0;
    for (const char* name : {"look.mp4", "look.mov", "look.mkv"}) {
        const std::string path = folder + "/" + name;
        try {
            auto start = Clock::now();
            {
                footage::SinkSettings settings;
                settings.out = path;
                settings.width = width;
                settings.height = height;
                settings.frameCount = frames;
                const auto sink = footage::openFrameSink(settings);
                for (std::uint32_t i = 0; i < frames; ++i) sink->write(i, pictures[i], i);
                sink->finish();
            }
            const double encode = millisecondsSince(start) / frames;
            start = Clock::now();
            footage::FootageRequest request;
            request.input = path;
            request.checkWholeFile = true;
            const auto source = footage::openFrameSource(request);
            footage::SourceFrame frame;
            std::uint32_t decoded = 0;
            while (source->next(frame)) ++decoded;
            const double decode = millisecondsSince(start) / decoded;
            std::printf("%-14s %10.1f %10.1f %12ju\n", media::videoFormatForPath(path)->name, encode, decode,
                        std::uintmax_t(std::filesystem::file_size(path)));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", name, error.what());
            status = 1;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
