/*
 * Checks a loaded plugin module through the host library in the order a host meets it: the
 * identity and parameter list it registered, whether the GL probes see this context, one
 * instance's whole life, and repeated load and unload of the module. Every result is one pass or
 * fail line with its detail in the CheckLog. The instance checks compare GLObjectCensus counts
 * taken before, during and after, so a difference is put down to the plugin. The host collects GL
 * state and error issues per plugin call, which the checks read and clear between steps. main runs
 * checkProbesSeeTheContext before the lifecycle check, whose leak and state results rely on those
 * probes.
 */
#include "PluginChecks.h"

#include <GL/glew.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "PictureCheck.h"
#include "host/GLObjectCounter.h"
#include "host/GLStateSnapshot.h"
#include "host/HostError.h"
#include "host/HostFramebuffer.h"
#include "host/InputTexture.h"
#include "host/PluginHost.h"
#include "host/PluginInstance.h"
#include "media/DemoPerformer.h"

namespace orin::winhost {
namespace {

using ffgl::uint32;

// The name and FFGL type one parameter must register at its index; both are compared against the
// host's table.
struct ExpectedParameter {
    const char* name;
    uint32 type;
};

// The published parameter list in index order: hosts store presets by index.
constexpr ExpectedParameter kExpectedParameters[] = {
    {"Palette", ffgl::FF_TYPE_OPTION},        {"Size", ffgl::FF_TYPE_STANDARD},
    {"Density", ffgl::FF_TYPE_STANDARD},      {"Drift", ffgl::FF_TYPE_STANDARD},
    {"Glow", ffgl::FF_TYPE_STANDARD},         {"Body_Tint", ffgl::FF_TYPE_STANDARD},
    {"Spin", ffgl::FF_TYPE_STANDARD},         {"Volume_3D", ffgl::FF_TYPE_STANDARD},
    {"Mix", ffgl::FF_TYPE_STANDARD},          {"Motion_Mode", ffgl::FF_TYPE_OPTION},
    {"Motion", ffgl::FF_TYPE_STANDARD},       {"Motion_Sens", ffgl::FF_TYPE_STANDARD},
    {"Motion_Decay", ffgl::FF_TYPE_STANDARD}, {"Debris", ffgl::FF_TYPE_STANDARD},
    {"Collide", ffgl::FF_TYPE_STANDARD},      {"Ground", ffgl::FF_TYPE_STANDARD},
    {"Material", ffgl::FF_TYPE_OPTION},       {"Edge_Smooth", ffgl::FF_TYPE_STANDARD},
    {"Inertia", ffgl::FF_TYPE_STANDARD},      {"Scope", ffgl::FF_TYPE_OPTION},
    {"Mask_Source", ffgl::FF_TYPE_OPTION},    {"Luma_Key", ffgl::FF_TYPE_STANDARD},
    {"Render_Scale", ffgl::FF_TYPE_OPTION},
};
// Derived from the table above: 23 entries, from Palette at index 0 to Render_Scale at index 22.
constexpr size_t kExpectedParameterCount = sizeof(kExpectedParameters) / sizeof(kExpectedParameters[0]);

// A picture whose size is no power of two, in a texture padded up to one
// (256 x 128), as older hosts hand textures over.
constexpr uint32 kWidth = 160;
constexpr uint32 kHeight = 90;
// Eight frames at 1/60 s apiece, so the last frame is sent the time 7/60, about 0.117 s.
constexpr int kFrames = 8;
constexpr double kFrameSeconds = 1.0 / 60.0;

// "The picture shows": the effect tints the picture and scatters petals and
// sparkles over it, so only its large shapes are compared (10 x 10 squares).
// The real plugin reaches about 0.7; a blank or flat output gives 0, and one
// that samples the texture's padding instead of the picture (hardware size
// taken for the picture's) gives about -0.3.
constexpr uint32 kComparisonBlock = 10;
constexpr double kMinBlockLumaCorrelation = 0.5;
constexpr double kMinCoveredFraction = 0.95;

// Joins lines[from..] with "; " between them, so {"a", "b"} gives "a; b" and an empty list gives
// an empty string, which the checks show as their detail.
std::string joined(const std::vector<std::string>& lines, size_t from = 0) {
    std::string text;
    for (size_t i = from; i < lines.size(); ++i) text += (text.empty() ? "" : "; ") + lines[i];
    return text;
}

// Uploads the test picture into a padded texture, draws every frame into a cleared target of the
// picture's size, gathers the indices of failed frames and each frame's GL issues, then judges
// only the pixels of the last frame against the picture.
void drawFrames(host::PluginInstance& instance, CheckLog& log, const std::string& lastFramePath) {
    const media::Image picture = makeTestPicture(kWidth, kHeight);
    const host::InputTexture input = host::InputTexture::fromImagePowerOfTwo(picture);
    host::HostFramebuffer target(kWidth, kHeight);

    std::string failedFrames;
    std::vector<std::string> issues;
    for (int index = 0; index < kFrames; ++index) {
        // The first frame comes before any SET_TIME, as with some hosts.
        if (index > 0) instance.setTime(index * kFrameSeconds);
        // Cleared before each call, so the frame read back holds only what the last process call
        // drew; a plugin that draws nothing leaves zero coverage.
        target.clear(0, 0, 0, 0);
        const host::FrameResult frame = instance.process(input, target);
        // Failed indices pile up as " 2 5", which reads as "failed frames: 2 5" in the detail.
        if (!frame.ok) failedFrames += " " + std::to_string(index);
        for (const std::string& issue : frame.issues) issues.push_back("frame " + std::to_string(index) + ": " + issue);
    }
    log.check(failedFrames.empty(), "PROCESS_OPENGL succeeds on " + std::to_string(kFrames) + " frames of a " +
                                        std::to_string(input.width()) + "x" + std::to_string(input.height()) +
                                        " picture padded to " + std::to_string(input.hardwareWidth()) + "x" +
                                        std::to_string(input.hardwareHeight()),
              "failed frames:" + failedFrames);
    log.check(issues.empty(), "frames keep the host's GL state and raise no GL error", joined(issues));

    // Read back after the loop, so the coverage and correlation limits apply to frame 7 only.
    const media::Image output = target.readImage();
    const PictureComparison comparison = comparePictures(output, picture, kComparisonBlock);
    std::printf("  last frame: %s\n", comparison.describe().c_str());
    log.check(comparison.coveredFraction >= kMinCoveredFraction, "output drawn over the whole frame",
              comparison.describe());
    log.check(comparison.blockLumaCorrelation >= kMinBlockLumaCorrelation, "output shows the input picture",
              comparison.describe());
    // The frame is written only when a path was given; a failed write is printed but fails no
    // check.
    if (!lastFramePath.empty()) {
        const bool written = writePpm(output, lastFramePath);
        std::printf("  %s the last frame to %s\n", written ? "wrote" : "could not write", lastFramePath.c_str());
    }
}

}  // namespace

// Compares the metadata the host read when it opened the module with the expected identity and the
// parameter table above.
void checkRegistration(host::PluginHost& host, CheckLog& log) {
    const host::PluginInfo& info = host.info();
    log.check(info.apiMajor == 2 && info.apiMinor == 1, "API version 2.1",
              std::to_string(info.apiMajor) + "." + std::to_string(info.apiMinor));
    log.check(info.uniqueId == "K7W3", "unique id K7W3", info.uniqueId);
    log.check(info.name == "Orin Petalfall", "name \"Orin Petalfall\"", info.name);
    log.check(info.type == ffgl::FF_EFFECT, "type effect", std::to_string(info.type));
    log.check(host.module().hasSetLogCallback(), "SetLogCallback exported and called");

    const host::ParameterTable& parameters = host.parameters();
    log.check(parameters.size() == kExpectedParameterCount,
              "parameter count " + std::to_string(kExpectedParameterCount), std::to_string(parameters.size()));
    std::string mismatches;
    // Bounded by both counts, so a table that is too short or too long is compared only over the
    // indices both have; the count itself is judged by the check above.
    for (size_t index = 0; index < kExpectedParameterCount && index < parameters.size(); ++index) {
        const ExpectedParameter& expected = kExpectedParameters[index];
        const host::ParameterInfo& actual = parameters[index];
        // Name and type must both match at the same index, so two swapped parameters report both
        // indices.
        if (actual.name != expected.name || actual.type != expected.type) {
            mismatches += " [" + std::to_string(index) + "] " + actual.name + " " +
                          host::parameterTypeName(actual.type) + " instead of " + expected.name + " " +
                          host::parameterTypeName(expected.type);
        }
    }
    log.check(mismatches.empty(), "parameter names and types in index order", mismatches);
    // Only issues the host collected since it opened the module; checkInstanceLifecycle clears
    // them before its own calls.
    log.check(host.issues().empty(), "metadata calls keep the host's GL state and raise no GL error",
              joined(host.issues()));
}

// Creates one 4x4 host framebuffer and expects the census to grow by exactly one texture and one
// framebuffer, and the snapshot's draw framebuffer binding to equal its name.
void checkProbesSeeTheContext(CheckLog& log) {
    // The leak and state checks below are only as good as glIs* and glGet*
    // through wine's opengl32: a host object must show up in both.
    const host::GLObjectCensus empty = host::GLObjectCensus::take();
    // -1 stays when the snapshot has no such entry, and no framebuffer is named -1, so the check
    // then fails.
    GLint boundFramebuffer = -1;
    {
        // Scoped so the target is destroyed before the lifecycle check takes its first census with
        // no host objects alive.
        const host::HostFramebuffer target(4, 4);
        const host::GLObjectCensus withTarget = host::GLObjectCensus::take();
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        const host::GLStateSnapshot snapshot = host::GLStateSnapshot::capture();
        // Unbound right after the snapshot, so the default framebuffer is bound again before the
        // target is destroyed.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const host::GLStateEntry* entry = snapshot.find("GL_DRAW_FRAMEBUFFER_BINDING");
        if (entry && !entry->value.empty()) boundFramebuffer = static_cast<GLint>(entry->value[0]);
        log.check(withTarget.count(host::GLObjectKind::Texture) == empty.count(host::GLObjectKind::Texture) + 1 &&
                      withTarget.count(host::GLObjectKind::Framebuffer) ==
                          empty.count(host::GLObjectKind::Framebuffer) + 1,
                  "object census sees a host render target", withTarget.describe());
        log.check(boundFramebuffer == static_cast<GLint>(target.framebuffer()),
                  "state snapshot sees the host's framebuffer binding",
                  std::to_string(boundFramebuffer) + " instead of " + std::to_string(target.framebuffer()));
    }
}

void checkInstanceLifecycle(host::PluginHost& host, CheckLog& log, const std::string& lastFramePath) {
    // Cleared so issues left by the metadata calls are not put down to INSTANTIATE_GL.
    host.clearIssues();
    // Taken with no host objects alive, as are the later counts: any
    // difference is the instance's.
    const host::GLObjectCensus before = host::GLObjectCensus::take();
    try {
        // A failing instantiate throws HostError, caught below, so reaching the next line is the
        // pass.
        std::unique_ptr<host::PluginInstance> instance = host.instantiate(kWidth, kHeight);
        log.check(true, "INSTANTIATE_GL answers an instance");
        log.check(host.issues().empty(), "INSTANTIATE_GL keeps the host's GL state and raises no GL error",
                  joined(host.issues()));

        drawFrames(*instance, log, lastFramePath);
        // Taken while the instance is alive but after drawFrames has destroyed its texture and
        // target, so growth over the first census is the instance's.
        const host::GLObjectCensus during = host::GLObjectCensus::take();
        log.check(during.total() > before.total(), "object census sees the instance's GL objects",
                  during.describe());

        // The frame issues were already reported by drawFrames; clearing them leaves
        // DEINSTANTIATE_GL's check its own.
        host.clearIssues();
        log.check(instance->deinstantiate(), "DEINSTANTIATE_GL succeeds");
        log.check(host.issues().empty(), "DEINSTANTIATE_GL keeps the host's GL state and raises no GL error",
                  joined(host.issues()));
    } catch (const host::HostError& error) {
        // A HostError anywhere in the instance's life fails one check and skips the leak census,
        // as objects of a half-run life may still be alive.
        log.check(false, "instance life", error.what());
        return;
    }
    // Taken after the unique_ptr has gone out of scope at the end of the try block.
    const host::GLObjectCensus after = host::GLObjectCensus::take();
    // Both must hold: describeLeaks lists nothing and the totals are equal.
    log.check(host::describeLeaks(before, after).empty() && after.total() == before.total(),
              "every GL object of the instance released (" + std::to_string(before.total()) + " objects before, " +
                  std::to_string(after.total()) + " after)",
              joined(host::describeLeaks(before, after)) + " (now " + after.describe() + ")");
}

// Shares the caller's context across rounds, so one census before the first round and one after
// the last show objects left by any round, piled up.
void checkRepeatedLoading(const std::string& dllPath, host::GLContext& context, int rounds, CheckLog& log) {
    const host::GLObjectCensus before = host::GLObjectCensus::take();
    std::string failure;
    int completed = 0;
    try {
        // Stops at the first failure; as a HostError skips the increment, a throw in the third
        // round is reported as "round 2".
        for (; completed < rounds && failure.empty(); ++completed) {
            auto pluginHost = host::PluginHost::open(dllPath, &context);
            {
                // Instance, target and input live in the inner block, so they are destroyed before
                // the round's issues are read and before its host unloads the module.
                std::unique_ptr<host::PluginInstance> instance = pluginHost->instantiate(kWidth, kHeight);
                host::HostFramebuffer target(kWidth, kHeight);
                host::InputTexture input = host::InputTexture::fromImage(
                    media::makeDemoFrame(kWidth, kHeight, 1.0, media::DemoKind::Alpha));
                instance->setTime(1.0);
                const host::FrameResult frame = instance->process(input, target);
                if (!frame.ok) failure = "PROCESS_OPENGL failed in round " + std::to_string(completed);
            }
            // Issues are read only when the frame succeeded, so one round reports a single
            // failure.
            if (failure.empty() && !pluginHost->issues().empty())
                failure = "round " + std::to_string(completed) + ": " + joined(pluginHost->issues());
        }  // each round's host unloads the DLL (DEINITIALISE, FreeLibrary)
    } catch (const host::HostError& error) {
        failure = "round " + std::to_string(completed) + ": " + error.what();
    }
    log.check(failure.empty(), "the DLL loaded, used and freed " + std::to_string(rounds) + " times", failure);
    const host::GLObjectCensus after = host::GLObjectCensus::take();
    // Only per-kind leaks from describeLeaks are judged here, not the totals.
    log.check(host::describeLeaks(before, after).empty(), "no GL object left after the rounds",
              joined(host::describeLeaks(before, after)));
}

}  // namespace orin::winhost
