// PassRunner on a real context: a pass writes every texel as its program
// computes it whatever raster state the host left on, blending passes blend
// exactly as asked, a pass into the host framebuffer lands in the host's
// viewport, and when the runner goes the host's state is back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/GLPixels.h"
#include "ffgl/ScreenQuad.h"
#include "host/GLStateSnapshot.h"
#include "pipeline/FieldProgram.h"
#include "pipeline/PassRunner.h"

namespace orin::testing {
namespace {

// The 6 x 4 pass targets match neither the host's 8 x 6 draw target nor its 4 x 3 viewport, so a
// pass that kept the host's viewport would leave fill texels uncovered or draw off the pattern.
constexpr int kTargetWidth = 6;
constexpr int kTargetHeight = 4;

// uv in red and green, the first source's blue, the second source's green
// scaled by a uniform in alpha.
const char* kPatternFragment = R"(#version 410 core
in vec2 uv;
uniform sampler2D first;
uniform sampler2D second;
uniform float alphaScale;
out vec4 fragColour;
void main() { fragColour = vec4(uv.x, uv.y, texture(first, uv).b, texture(second, uv).g * alphaScale); }
)";

// One colour from two vec2 uniforms.
const char* kFlatFragment = R"(#version 410 core
uniform vec2 rg;
uniform vec2 ba;
out vec4 fragColour;
void main() { fragColour = vec4(rg, ba); }
)";

// uv in red and green over whatever viewport the pass draws at.
const char* kUvFragment = R"(#version 410 core
in vec2 uv;
uniform float shade;
out vec4 fragColour;
void main() { fragColour = vec4(uv.x, uv.y, shade, 1.0); }
)";

// Source texel bytes, all different, even green so half of it is exact.
std::uint8_t firstBlue(int x, int y) { return std::uint8_t(10 + 37 * x + 53 * y); }
// The cast keeps the value modulo 256, so it stays even even when it wraps: (5, 3) gives 2 * 192 =
// 384, stored as 128, whose half in alpha is 64.
std::uint8_t secondGreen(int x, int y) { return std::uint8_t(2 * (20 + 17 * x + 29 * y)); }

// Row y = 0 is uploaded first, so (x, y) are GL coordinates with y = 0 at the bottom; a 6-texel
// row is 24 bytes, which fits GL's default unpack alignment of 4.
void upload(const ffgl::RenderTarget& target, const std::function<Rgba8(int, int)>& texel) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x)
            for (std::uint8_t b : texel(x, y)) bytes.push_back(b);
    // The binding is dropped again so that no test starts with a source texture left bound on the
    // active unit.
    glBindTexture(GL_TEXTURE_2D, target.texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, target.width(), target.height(), GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// What a host may have left set when it calls the plugin.
struct HostState {
    // Becomes the suffix of the instantiated test's name.
    const char* name;
    // Gets the host's texture so a state can bind it on a unit of its own.
    std::function<void(GLuint hostTexture)> apply;
};

// Every factor and both equations differ from the defaults, with GL_MIN for alpha, so a runner
// that kept blending on or reused these settings would write bytes unlike the clean run.
void oddBlend(GLuint) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_DST_ALPHA, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MIN);
}
// The box covers only two texels of a 6 x 4 target, so a kept scissor would leave the fill colour
// everywhere else.
void scissorOverOneCorner(GLuint) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, 2, 1);
}
// Green and alpha writes are off, so the fill's 0.9 green and 0.7 alpha would survive a runner
// that kept the mask.
void partialColourMask(GLuint) { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }
// With front faces culled, a quad whose triangles face the front would not be drawn at all.
void frontFacesCulled(GLuint) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
}
// Leaves unit 3 active and holding the host's texture, so source bindings must pick their units
// explicitly and must not disturb unit 3's binding.
void unitThreeActive(GLuint hostTexture) {
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, hostTexture);
}
// The states touch separate parts of GL, so applying them in this order stacks them all and ends
// with unit 3 active.
void allAtOnce(GLuint hostTexture) {
    for (auto apply : {oddBlend, scissorOverOneCorner, partialColourMask, frontFacesCulled, unitThreeActive})
        apply(hostTexture);
}

const HostState kHostStates[] = {
    {"OddBlend", oddBlend},
    {"ScissorOverOneCorner", scissorOverOneCorner},
    {"PartialColourMask", partialColourMask},
    {"FrontFacesCulled", frontFacesCulled},
    {"UnitThreeActive", unitThreeActive},
    {"AllAtOnce", allAtOnce},
};

// Everything a runner needs, made on a clean context, and the host's own
// framebuffers: a draw target with known content and a separate read target.
class PassRunnerTest : public GLTest {
protected:
    // The sources are uploaded once here and shared by every pass in a test.
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(quad.create());
        ASSERT_TRUE(compileFieldProgram(pattern, kPatternFragment, "pattern", {"first", "second"}));
        ASSERT_TRUE(compileFieldProgram(flat, kFlatFragment, "flat", {}));
        ASSERT_TRUE(compileFieldProgram(uvProgram, kUvFragment, "uv", {}));
        ASSERT_TRUE(first.create(kTargetWidth, kTargetHeight, GL_RGBA8));
        ASSERT_TRUE(second.create(kTargetWidth, kTargetHeight, GL_RGBA8));
        upload(first, [](int x, int y) { return Rgba8{0, 0, firstBlue(x, y), 255}; });
        upload(second, [](int x, int y) { return Rgba8{0, secondGreen(x, y), 0, 255}; });
        ASSERT_TRUE(hostDraw.create(8, 6, GL_RGBA8));
        ASSERT_TRUE(hostRead.create(2, 2, GL_RGBA8));
        fill(hostDraw, kHostContent);
        fill(hostRead, kHostReadContent);
        // glGenTextures only reserves a name; binding it once makes it a real texture object that
        // the snapshot can see bound on unit 3.
        glGenTextures(1, &hostTexture);
        glBindTexture(GL_TEXTURE_2D, hostTexture);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Undoes the framebuffer binding and unit-three binding a case may have left, ending on unit
    // 0, before the objects are deleted.
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        glDeleteTextures(1, &hostTexture);
        for (ffgl::RenderTarget* target : {&first, &second, &hostDraw, &hostRead}) target->release();
        for (ffgl::ShaderProgram* program : {&pattern, &flat, &uvProgram}) program->release();
        quad.release();
        GLTest::TearDown();
    }

    // The host's framebuffers and a viewport that fits none of the pass
    // targets.
    void bindHostTarget() {
        // Draw and read are bound to different framebuffers so that a runner restoring only a
        // combined binding would be caught; the viewport test checks that the read target stays
        // untouched.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hostDraw.framebuffer());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, hostRead.framebuffer());
        glViewport(kHostViewport.x, kHostViewport.y, kHostViewport.width, kHostViewport.height);
    }

    // Back to the defaults between a clean run and one under host state.
    void resetRasterState() {
        // Later fills, reads and passes in the same test would otherwise still be blended,
        // scissored, masked or culled by the host state.
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glBlendEquation(GL_FUNC_ADD);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }

    // Runs `passes` with one runner, checks that the host's state is back
    // (no program and unit 0 active whatever the host had), and returns.
    void runAndExpectHostStateBack(const std::function<void(PassRunner&)>& passes, bool debugLabels) {
        // The cull-face mode is read and compared directly, in addition to the snapshot.
        GLint cullFaceBefore = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &cullFaceBefore);
        const host::GLStateSnapshot before = host::GLStateSnapshot::capture();
        {
            PassRunner runner(quad, debugLabels);
            passes(runner);
        }
        const host::GLStateSnapshot after = host::GLStateSnapshot::capture();
        std::vector<std::string> changes = host::describeChanges(before, after);
        // rfind with position 0 is a starts-with test; active-texture lines are dropped because
        // the runner is expected to end on unit 0 whatever the host had, which is checked
        // separately.
        changes.erase(std::remove_if(changes.begin(), changes.end(),
                                     [](const std::string& line) { return line.rfind("GL_ACTIVE_TEXTURE:", 0) == 0; }),
                      changes.end());
        EXPECT_EQ(changes, std::vector<std::string>{});
        EXPECT_EQ(after.find("GL_ACTIVE_TEXTURE")->value, std::vector<std::int64_t>{GL_TEXTURE0});
        EXPECT_EQ(after.find("GL_CURRENT_PROGRAM")->value, std::vector<std::int64_t>{0});
        GLint cullFace = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
        EXPECT_EQ(cullFace, cullFaceBefore);
    }

    // The pattern pass into a fresh target filled with a colour the pass
    // must cover.
    Pixels<std::uint8_t> runPattern(bool debugLabels) {
        // Pattern alpha is at most 0.5 * 254 / 255, byte 127, so any texel the pass skips still
        // shows the fill's alpha of 179.
        ffgl::RenderTarget target;
        EXPECT_TRUE(target.create(kTargetWidth, kTargetHeight, GL_RGBA8));
        fill(target, {0.1f, 0.9f, 0.3f, 0.7f});
        const ffgl::Uniform alphaScale = pattern.uniform("alphaScale");
        runAndExpectHostStateBack(
            [&](PassRunner& runner) {
                runner.run({"pattern",
                            pattern,
                            {{0, first.texture()}, {1, second.texture()}},
                            PassTarget::into(target),
                            {{alphaScale, 0.5f}}});
            },
            debugLabels);
        // Read back before the target is released at the end of the call.
        Pixels<std::uint8_t> pixels = readBytes(target);
        target.release();
        return pixels;
    }

    // uv is taken at texel centres: x = 0 gives 0.5 / 6, byte 21, and y = 0 gives 0.5 / 4, byte
    // 32; at (0, 0) green 40 gives an exact alpha byte of 20.
    static Rgba8 patternAt(int x, int y) {
        return toBytes({(x + 0.5f) / kTargetWidth, (y + 0.5f) / kTargetHeight, firstBlue(x, y) / 255.f,
                        0.5f * secondGreen(x, y) / 255.f});
    }

    // 9 in every channel is a value none of the passes here write, so any overwritten host texel
    // shows up.
    static constexpr RgbaF kHostContent{9 / 255.f, 9 / 255.f, 9 / 255.f, 9 / 255.f};
    static constexpr RgbaF kHostReadContent{0.f, 0.f, 1.f, 1.f};
    // Given as x, y, width and height, so it covers x 2..5 and y 1..3 of the 8 x 6 host target.
    static constexpr Viewport kHostViewport{2, 1, 4, 3};

    ffgl::ScreenQuad quad;
    ffgl::ShaderProgram pattern, flat, uvProgram;
    ffgl::RenderTarget first, second, hostDraw, hostRead;
    GLuint hostTexture = 0;
};

class PassRunnerHostStateTest : public PassRunnerTest, public ::testing::WithParamInterface<HostState> {};

// The clean run is compared to the formula with a tolerance of 1, and the run under host state is
// compared to the clean run with no tolerance, so any influence of host state shows as a byte
// difference.
TEST_P(PassRunnerHostStateTest, PassWritesWhatACleanRunWritesAndTheHostStateComesBack) {
    bindHostTarget();
    const Pixels<std::uint8_t> clean = runPattern(false);
    EXPECT_EQ(mismatches(clean, patternAt, 1.0), std::vector<std::string>{}) << "clean run";

    // Applied only after the clean run, so the reference is made with default raster state.
    GetParam().apply(hostTexture);
    const Pixels<std::uint8_t> underHostState = runPattern(false);
    EXPECT_EQ(mismatches(underHostState, [&](int x, int y) { return clean.at(x, y); }, 0.0),
              std::vector<std::string>{});
    // Reset before reading hostDraw so the check sees its stored content.
    resetRasterState();
    const Rgba8 hostBytes = toBytes(kHostContent);
    EXPECT_EQ(mismatches(readBytes(hostDraw), [&](int, int) { return hostBytes; }, 0.0), std::vector<std::string>{})
        << "an offscreen pass reached the host's framebuffer";
}

// The lambda turns each state's name into the test name suffix, e.g.
// HostStates/PassRunnerHostStateTest.OddBlend/0.
INSTANTIATE_TEST_SUITE_P(HostStates, PassRunnerHostStateTest, ::testing::ValuesIn(kHostStates),
                         [](const auto& info) { return std::string(info.param.name); });

// A blending pass onto known content, computed again on the CPU.
struct BlendCase {
    const char* name;
    BlendState blend;
    Clear clear;
    // Filled into both targets before the passes run.
    RgbaF destination;
    RgbaF source;
};

// Only the factors the cases use are known, and all of them depend on the source alone; any other
// factor records a failure and yields 0.
float factor(GLenum name, const RgbaF& source, int channel) {
    switch (name) {
        case GL_ONE: return 1.f;
        case GL_ZERO: return 0.f;
        case GL_SRC_ALPHA: return source[3];
        case GL_ONE_MINUS_SRC_ALPHA: return 1.f - source[3];
        case GL_SRC_COLOR: return source[channel];
        default: ADD_FAILURE() << "no CPU blend factor for 0x" << std::hex << name; return 0.f;
    }
}

// Channels 0 to 2 use the colour factors and channel 3 the alpha factors, while one equation
// serves all four channels; nothing is clamped here.
RgbaF blendOnCpu(const BlendState& blend, const RgbaF& source, const RgbaF& destination) {
    RgbaF result{};
    for (int c = 0; c < 4; ++c) {
        const bool alpha = c == 3;
        const float s = source[c] * factor(alpha ? blend.sourceAlpha : blend.sourceColour, source, c);
        const float d = destination[c] * factor(alpha ? blend.destinationAlpha : blend.destinationColour, source, c);
        switch (blend.equation) {
            case GL_FUNC_ADD: result[c] = s + d; break;
            case GL_FUNC_SUBTRACT: result[c] = s - d; break;
            case GL_FUNC_REVERSE_SUBTRACT: result[c] = d - s; break;
            default: ADD_FAILURE() << "no CPU blend equation"; break;
        }
    }
    return result;
}

constexpr RgbaF bytes(int r, int g, int b, int a) { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }

class PassRunnerBlendTest : public PassRunnerTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(PassRunnerBlendTest, BlendsAsAskedThenOverwritesAndGivesTheHostsBlendBack) {
    const BlendCase& c = GetParam();
    ffgl::RenderTarget blended, overwritten;
    ASSERT_TRUE(blended.create(kTargetWidth, kTargetHeight, GL_RGBA8));
    ASSERT_TRUE(overwritten.create(kTargetWidth, kTargetHeight, GL_RGBA8));
    fill(blended, c.destination);
    fill(overwritten, c.destination);
    const ffgl::Uniform rg = flat.uniform("rg"), ba = flat.uniform("ba");
    // Whole bytes, so the overwritten target can be compared with no tolerance.
    const RgbaF second = bytes(33, 66, 99, 132);

    bindHostTarget();
    // Host blending is on when the runner starts, so the overwrite pass shows whether blending
    // from the host or from the first pass is still in effect.
    allAtOnce(hostTexture);  // blending on with an odd function among the rest
    runAndExpectHostStateBack(
        [&](PassRunner& runner) {
            runner.run({"blended",
                        flat,
                        {},
                        PassTarget::into(blended),
                        {{rg, c.source[0], c.source[1]}, {ba, c.source[2], c.source[3]}},
                        c.clear,
                        &c.blend});
            // A pass without blending right after one with it overwrites.
            runner.run({"overwrite",
                        flat,
                        {},
                        PassTarget::into(overwritten),
                        {{rg, second[0], second[1]}, {ba, second[2], second[3]}}});
        },
        true);
    resetRasterState();

    // A cleared target blends against zero, so AdditiveOntoClearedTarget expects the source bytes
    // 60, 50, 30, 20 rather than a sum above 255.
    const RgbaF destination = c.clear == Clear::ToTransparent ? RgbaF{} : c.destination;
    const Rgba8 want = toBytes(blendOnCpu(c.blend, c.source, destination));
    EXPECT_EQ(mismatches(readBytes(blended), [&](int, int) { return want; }, 1.0), std::vector<std::string>{});
    const Rgba8 wantSecond = toBytes(second);
    EXPECT_EQ(mismatches(readBytes(overwritten), [&](int, int) { return wantSecond; }, 0.0),
              std::vector<std::string>{});
    blended.release();
    overwritten.release();
}

// ReverseSubtract with all factors one gives destination minus source: 200 - 60, 150 - 50, 100 -
// 30, 250 - 20, that is 140, 100, 70, 230.
INSTANTIATE_TEST_SUITE_P(
    Blends, PassRunnerBlendTest,
    ::testing::Values(
        BlendCase{"AdditiveOntoContent", {GL_ONE, GL_ONE, GL_ONE, GL_ONE}, Clear::No, bytes(40, 80, 120, 160),
                  bytes(60, 50, 30, 20)},
        BlendCase{"AdditiveOntoClearedTarget", {GL_ONE, GL_ONE, GL_ONE, GL_ONE}, Clear::ToTransparent,
                  bytes(250, 240, 230, 220), bytes(60, 50, 30, 20)},
        BlendCase{"ReverseSubtract", {GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_REVERSE_SUBTRACT}, Clear::No,
                  bytes(200, 150, 100, 250), bytes(60, 50, 30, 20)},
        BlendCase{"OverWithAlphaKept", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE}, Clear::No,
                  bytes(0, 100, 200, 128), bytes(200, 100, 0, 64)}),
    [](const auto& info) { return std::string(info.param.name); });

// The host pass runs after an offscreen pass has set a 4 x 4 viewport, so it must go back to the
// viewport the runner recorded when it started.
TEST_F(PassRunnerTest, HostFramebufferPassDrawsAtTheHostViewportAfterAnOffscreenPass) {
    ffgl::RenderTarget offscreen;
    ASSERT_TRUE(offscreen.create(4, 4, GL_RGBA8));
    const ffgl::Uniform rg = flat.uniform("rg"), ba = flat.uniform("ba");
    const ffgl::Uniform shade = uvProgram.uniform("shade");

    bindHostTarget();
    runAndExpectHostStateBack(
        [&](PassRunner& runner) {
            // The runner's recorded viewport must be the one bindHostTarget set.
            EXPECT_EQ(runner.hostViewport(), kHostViewport);
            runner.run({"offscreen", flat, {}, PassTarget::into(offscreen), {{rg, 1.f, 0.f}, {ba, 0.f, 1.f}}});
            runner.run({"host", uvProgram, {}, PassTarget::hostFramebuffer(), {{shade, 0.25f}}});
        },
        false);

    const Rgba8 hostBytes = toBytes(kHostContent);
    const Viewport& v = kHostViewport;
    EXPECT_EQ(mismatches(readBytes(hostDraw),
                         [&](int x, int y) {
                             const bool inside = x >= v.x && x < v.x + v.width && y >= v.y && y < v.y + v.height;
                             if (!inside) return hostBytes;
                             // uv restarts at the viewport's corner: host texel (2, 1) is the
                             // first inside, giving 0.125 and 1/6, bytes 32 and about 42, with
                             // shade 0.25 giving 64.
                             return toBytes({(x - v.x + 0.5f) / v.width, (y - v.y + 0.5f) / v.height, 0.25f, 1.f});
                         },
                         1.0),
              std::vector<std::string>{});
    EXPECT_EQ(mismatches(readBytes(offscreen), [](int, int) { return Rgba8{255, 0, 0, 255}; }, 0.0),
              std::vector<std::string>{});
    // The host pass must write only to the draw framebuffer, so hostRead keeps its opaque blue.
    EXPECT_EQ(mismatches(readBytes(hostRead), [](int, int) { return Rgba8{0, 0, 255, 255}; }, 0.0),
              std::vector<std::string>{})
        << "drew into the host's read framebuffer";
    offscreen.release();
}

}  // namespace
}  // namespace orin::testing
