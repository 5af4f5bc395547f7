#include "InstanceChecks.h"

#include <GL/glew.h>

#include <cstdio>
#include <vector>

#include "GlObjectCensus.h"
#include "GlStateSnapshot.h"
#include "PluginCalls.h"
#include "TestPicture.h"

namespace orin::winhost {
namespace {

// A picture that is not a power of two, in a texture rounded up to one, so
// the padding covers more than a third of the texture in each direction.
constexpr PictureSize kPicture = {160, 90};
constexpr PictureSize kHardware = {256, 128};
constexpr int kFrames = 8;
constexpr double kFrameSeconds = 1.0 / 60.0;

// Thresholds for "the input picture shows in the output". The effect tints
// the picture and draws petals over it, so the output follows the input only
// loosely; each bound sits far from what a broken frame gives (0 for blank or
// flat output, near 0 for a band that shows the black padding).
constexpr double kMinCoveredFraction = 0.9;
constexpr double kMinDarkestBandRatio = 0.3;
constexpr double kMinLumaCorrelation = 0.3;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
    return text;
}

// Collects, over several calls, what the plugin changed in the host's GL
// state and any GL error it left pending, for one check at the end.
class StateKeeper {
public:
    void before() {
        drainErrors();
        snapshot_ = GlStateSnapshot::capture();
    }
    void after(const std::string& call) {
        for (const std::string& line : GlStateSnapshot::capture().differencesFrom(snapshot_))
            changes_.push_back(call + ": " + line);
        if (const GLenum error = glGetError(); error != GL_NO_ERROR)
            errors_.push_back(call + ": GL error 0x" + hex(error));
        drainErrors();
    }
    void report(CheckLog& log, const std::string& calls) const {
        log.check(changes_.empty(), "host GL state unchanged across " + calls, joined(changes_));
        log.check(errors_.empty(), "no GL error left pending by " + calls, joined(errors_));
    }

private:
    static void drainErrors() {
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    static std::string hex(GLenum value) {
        char text[16];
        std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
        return text;
    }

    GlStateSnapshot snapshot_;
    std::vector<std::string> changes_;
    std::vector<std::string> errors_;
};

void writePpm(const Rgba8Image& image, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fprintf(file, "P6\n%u %u\n255\n", image.size.width, image.size.height);
    // GL rows run bottom to top, PPM rows top to bottom.
    for (unsigned row = image.size.height; row-- > 0;) {
        for (unsigned x = 0; x < image.size.width; ++x)
            std::fwrite(&image.pixels[(static_cast<size_t>(row) * image.size.width + x) * 4], 1, 3, file);
    }
    std::fclose(file);
    std::printf("  wrote the last output frame to %s\n", path.c_str());
}

void runFramesAndCheckPicture(ffgl::PlugMainFunc plugMain, void* instance, const PaddedInputTexture& input,
                              const HostFramebuffer& target, CheckLog& log, const std::string& outputImagePath) {
    ffgl::FFGLTextureStruct inputTexture = {kPicture.width, kPicture.height, kHardware.width, kHardware.height,
                                            input.handle()};
    ffgl::FFGLTextureStruct* inputList[] = {&inputTexture};
    ffgl::ProcessOpenGLStruct frame = {1, inputList, target.framebuffer()};

    StateKeeper state;
    std::string failedFrames;
    for (int index = 0; index < kFrames; ++index) {
        // The first frame comes before any SET_TIME, as some hosts send it.
        if (index > 0) {
            double seconds = index * kFrameSeconds;
            callPlugin(plugMain, ffgl::FF_SET_TIME, &seconds, instance);
        }
        target.bindAndClear();
        state.before();
        const ffgl::uint32 result = callPlugin(plugMain, ffgl::FF_PROCESS_OPENGL, &frame, instance).UIntValue;
        state.after("PROCESS_OPENGL frame " + std::to_string(index));
        if (result != ffgl::FF_SUCCESS) failedFrames += " " + std::to_string(index);
    }
    log.check(failedFrames.empty(), "PROCESS_OPENGL succeeds on " + std::to_string(kFrames) + " frames",
              "failed frames:" + failedFrames);
    state.report(log, "PROCESS_OPENGL");

    const Rgba8Image output = target.read();
    const PictureComparison picture = compareWithInput(output, input);
    std::printf("  output: %s\n", picture.describe().c_str());
    log.check(picture.coveredFraction >= kMinCoveredFraction, "output drawn over the frame", picture.describe());
    log.check(picture.darkestBandRatio >= kMinDarkestBandRatio,
              "no part of the output shows the input's padding", picture.describe());
    log.check(picture.lumaCorrelation >= kMinLumaCorrelation, "output follows the input picture",
              picture.describe());
    if (!outputImagePath.empty()) writePpm(output, outputImagePath);
}

}  // namespace

void checkInstanceLifecycle(ffgl::PlugMainFunc plugMain, CheckLog& log, const std::string& outputImagePath) {
    const PaddedInputTexture input(kPicture, kHardware);
    const HostFramebuffer target(kPicture);
    if (!log.check(target.complete(), "host framebuffer complete")) return;
    target.bindAndClear();

    // Counted with the host's own objects already alive, so only the
    // instance's objects can make the two counts differ.
    const GlObjectCensus objectsBefore = GlObjectCensus::take();

    StateKeeper lifecycleState;
    const ffgl::FFGLViewportStruct viewport = {0, 0, kPicture.width, kPicture.height};
    lifecycleState.before();
    const ffgl::FFMixed created = callPlugin(plugMain, ffgl::FF_INSTANTIATE_GL, &viewport);
    lifecycleState.after("INSTANTIATE_GL");
    if (!log.check(!isFailedPointer(created), "INSTANTIATE_GL answers an instance")) return;
    void* const instance = created.PointerValue;

    runFramesAndCheckPicture(plugMain, instance, input, target, log, outputImagePath);

    target.bindAndClear();
    lifecycleState.before();
    const ffgl::uint32 destroyed = callPlugin(plugMain, ffgl::FF_DEINSTANTIATE_GL, 0u, instance).UIntValue;
    lifecycleState.after("DEINSTANTIATE_GL");
    log.check(destroyed == ffgl::FF_SUCCESS, "DEINSTANTIATE_GL succeeds");
    lifecycleState.report(log, "INSTANTIATE_GL and DEINSTANTIATE_GL");

    const GlObjectCensus objectsAfter = GlObjectCensus::take();
    log.check(objectsAfter.differencesFrom(objectsBefore).empty(),
              "every GL object of the instance released (" + std::to_string(objectsBefore.total()) +
                  " host objects before and after)",
              joined(objectsAfter.differencesFrom(objectsBefore)));
}

}  // namespace orin::winhost
