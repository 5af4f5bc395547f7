// Library functions run on a real GL context (Mesa llvmpipe) and compared with
// the same formulas on the CPU. Each program evaluates one case per pixel, so
// few programs are compiled.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include "CpuReference.h"
#include "support/GLTest.h"
#include "ShaderTestProgram.h"

namespace orin::testing {
namespace {

// Both assembly switches are off, and every library parameter is declared as a float uniform, so
// setFloat on "Scope", "Luma_Key" and the others finds a location.
std::unique_ptr<ShaderTestProgram> buildLibraryProgram(const std::string& effect) {
    return std::make_unique<ShaderTestProgram>(effectProgramText(effect, {false, false}, libraryParameters()));
}

// Formats a pixel for failure messages only.
std::string describe(const Rgba& c) {
    std::ostringstream out;
    out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
    return out.str();
}

// Absolute tolerance per channel. A NaN channel makes its comparison false, so any NaN in actual
// or expected fails the match.
bool near(const Rgba& actual, const Rgba& expected, float eps) {
    return std::fabs(actual.r - expected.r) <= eps && std::fabs(actual.g - expected.g) <= eps &&
           std::fabs(actual.b - expected.b) <= eps && std::fabs(actual.a - expected.a) <= eps;
}

class LibraryGpuTest : public ::testing::Test {
protected:
    // ASSERT in SetUp ends the test before its body runs, so no test draws without the
    // process-wide context.
    void SetUp() override { ASSERT_NE(GLTest::processContext(), nullptr) << GLTest::processContextError(); }
};

// ---- hashes ----

const char* const kHashEffect = R"(
uniform vec2 hashInput[16];
void main() {
    vec2 p = hashInput[int(gl_FragCoord.x)];
    fragColor = gl_FragCoord.y < 1.0 ? vec4(hash11(p.x), hash21(p), hash22(p))
                                     : vec4(hash32(p), 0.0);
}
)";

// Column x reads hashInput[x]. Row 0 packs hash11, hash21 and hash22, and row 1 packs hash32 with
// alpha 0. Sixteen input pairs therefore fill a 16 x 2 target.
TEST_F(LibraryGpuTest, HashesMatchCpuFloatReference) {
    // Grid cell ids, 2 x 2 block coordinates and fractional positions, as the
    // effects feed them.
    const std::vector<float> inputs = {
        0.0f, 0.0f,    1.0f, 0.0f,    -1.0f, 3.0f,     13.0f, 13.0f,
        17.5f, -4.25f, 123.0f, 456.0f, 960.0f, 540.0f,  -37.0f, 1000.0f,
        0.5f, 0.25f,   2.0f, 7.0f,    5.0f, -5.0f,     250.0f, 125.0f,
        31.0f, 77.0f,  -12.0f, -20.0f, 0.001f, 0.002f, 64.0f, 32.0f};
    auto program = buildLibraryProgram(kHashEffect);
    ASSERT_TRUE(program->ok()) << program->log();
    program->setVec2Array("hashInput", inputs);
    // Read-back is row-major and bottom row first, so pixel (x, y) is pixels[y * 16 + x]. Row 0 is
    // the one with gl_FragCoord.y = 0.5.
    const std::vector<Rgba> pixels = program->render(16, 2);

    // The final fract takes an argument of up to about 2e4, where adjacent
    // floats are 2e-3 apart; the GPU may round the dot product or fuse a
    // multiply-add differently from the CPU, which moves the result by a few
    // of those steps. A wrong constant or swizzle moves it by about 0.3 on
    // average, so 1e-2 (measured around the unit circle) still catches it.
    const float eps = 1e-2f;
    for (int i = 0; i < 16; ++i) {
        const float x = inputs[2 * i];
        const float y = inputs[2 * i + 1];
        SCOPED_TRACE("input (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        // Row 1 starts 16 entries later. For input 5, for example, it reads pixels[21].
        const Rgba& row0 = pixels[i];
        const Rgba& row1 = pixels[16 + i];
        const auto h22 = hash22(x, y);
        const auto h32 = hash32(x, y);
        EXPECT_LE(wrappedDistance(row0.r, hash11(x)), eps) << "hash11 " << row0.r << " vs " << hash11(x);
        EXPECT_LE(wrappedDistance(row0.g, hash21(x, y)), eps) << "hash21 " << row0.g << " vs " << hash21(x, y);
        EXPECT_LE(wrappedDistance(row0.b, h22[0]), eps) << "hash22.x " << row0.b << " vs " << h22[0];
        EXPECT_LE(wrappedDistance(row0.a, h22[1]), eps) << "hash22.y " << row0.a << " vs " << h22[1];
        EXPECT_LE(wrappedDistance(row1.r, h32[0]), eps) << "hash32.x " << row1.r << " vs " << h32[0];
        EXPECT_LE(wrappedDistance(row1.g, h32[1]), eps) << "hash32.y " << row1.g << " vs " << h32[1];
        EXPECT_LE(wrappedDistance(row1.b, h32[2]), eps) << "hash32.z " << row1.b << " vs " << h32[2];
        // Every hash channel must lie in [0, 1). Row 1's alpha is the constant 0.0 and is not a
        // hash, so it is left out.
        for (float v : {row0.r, row0.g, row0.b, row0.a, row1.r, row1.g, row1.b}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 1.0f);
        }
    }
}

// ---- guards and compositing: one case per pixel ----

// Values that must not be folded by the compiler come from uniforms.
const char* const kValueEffect = R"(
uniform float zero;
uniform float nanValue;
uniform float infValue;
const vec3 A = vec3(1.0, 0.0, 0.0);
const vec3 B = vec3(0.0, 1.0, 0.0);
const vec3 C = vec3(0.0, 0.0, 1.0);
const vec3 D = vec3(1.0, 1.0, 1.0);
vec4 valueFor(int i) {
    if (i == 0) return safePM(vec4(nanValue, 0.2, 0.2, 0.5));
    if (i == 1) return safePM(vec4(0.2, 0.2, 0.2, infValue));
    if (i == 2) return safePM(vec4(0.9, 0.2, 0.2, 0.5));
    if (i == 3) return safePM(vec4(1.5, -0.5, 0.3, 2.0));
    if (i == 4) return outPM(vec3(1.5, 0.5, -0.2), 0.5);
    if (i == 5) return outPM(vec3(0.5), 2.0);
    if (i == 6) return over(vec4(0.2, 0.1, 0.0, 0.5), vec4(0.4, 0.4, 0.4, 1.0));
    if (i == 7) return fxSmoothstep(0.3, 0.3, vec4(0.2999, 0.3, 0.31, -1.0) + zero);
    if (i == 8) return vec4(fxSmoothstep(0.3, 0.3, 0.2999 + zero), fxSmoothstep(0.3, 0.3, 0.3 + zero),
                            fxSmoothstep(vec2(0.3, 0.0), vec2(0.3, 1.0), vec2(0.3, 0.5) + zero));
    if (i == 9) return vec4(fxNormalize(vec3(zero)), fxAtan(zero, zero));
    if (i == 10) return vec4(fxNormalize(vec2(zero)), fxSqrt(-4.0 + zero), length(fxNormalize(vec4(zero))));
    if (i == 11) return vec4(grad4(-1.0 + zero, A, B, C, D), 0.0);
    if (i == 12) return vec4(grad4(0.5 + zero, A, B, C, D), 0.0);
    if (i == 13) return vec4(grad4(2.0 + zero, A, B, C, D), 0.0);
    if (i == 14) return vec4(hex(0xffffff + int(zero)), 0.0);
    if (i == 15) return vec4(hex(0 + int(zero)), 1.0);
    if (i == 16) return vec4(hex(0x6a1aa8 + int(zero)), 0.0);
    if (i == 17) return vec4(fxPow(zero, 0.5), fxLog(zero), fxLog2(zero), fxAtan(1.0 + zero));
    if (i == 18) return vec4(fxNormalize(vec3(3.0, 0.0, 4.0) + zero), fxSqrt(4.0 + zero));
    if (i == 19) return vec4(fxSmoothstep(0.0, 1.0, 0.5 + zero), fxPow(vec3(2.0 + zero), vec3(3.0)));
    return vec4(-1.0);
}
void main() { fragColor = valueFor(int(gl_FragCoord.x)); }
)";

// One entry per pixel column. Its position in the list must equal the branch index i in valueFor.
struct ValueCase {
    const char* what;
    Rgba expected;
};

TEST_F(LibraryGpuTest, GuardsAndCompositingGiveExpectedValues) {
    // The order must follow valueFor. An index with no branch renders vec4(-1) and fails. Worked
    // values: for "over", (0.2, 0.1, 0, 0.5) + (0.4, 0.4, 0.4, 1) * (1 - 0.5) = (0.4, 0.3, 0.2,
    // 1). For outPM, (1.5, 0.5, -0.2) clamps to (1, 0.5, 0), then times 0.5 gives (0.5, 0.25, 0,
    // 0.5). The log case expects sqrt(1e-30) = 1e-15 and log(1e-30) = about -69.1.
    const std::vector<ValueCase> cases = {
        {"safePM with NaN is transparent black", {0, 0, 0, 0}},
        {"safePM with infinity is transparent black", {0, 0, 0, 0}},
        {"safePM limits colour to alpha", {0.5f, 0.2f, 0.2f, 0.5f}},
        {"safePM clamps to 0..1 first", {1.0f, 0.0f, 0.3f, 1.0f}},
        {"outPM clamps colour, premultiplies", {0.5f, 0.25f, 0.0f, 0.5f}},
        {"outPM clamps coverage", {0.5f, 0.5f, 0.5f, 1.0f}},
        {"over", {0.4f, 0.3f, 0.2f, 1.0f}},
        {"fxSmoothstep equal edges is a step (vec4 x)", {0, 1, 1, 0}},
        {"fxSmoothstep equal edges, float and per-component vector edges", {0, 1, 1, 0.5f}},
        {"fxNormalize zero vec3 is (0,0,1); fxAtan(0,0) is 0", {0, 0, 1, 0}},
        {"fxNormalize zero vec2/vec4 is zero; fxSqrt(-4) is 0", {0, 0, 0, 0}},
        {"grad4 below 0 gives a", {1, 0, 0, 0}},
        {"grad4 at 0.5 is the midpoint of b and c", {0, 0.5f, 0.5f, 0}},
        {"grad4 above 1 gives d", {1, 1, 1, 0}},
        {"hex 0xffffff is white", {1, 1, 1, 0}},
        {"hex 0 is black", {0, 0, 0, 1}},
        {"hex byte order is RRGGBB", {106.0f / 255, 26.0f / 255, 168.0f / 255, 0}},
        {"fxPow/fxLog/fxLog2 of 0 stay finite", {1e-15f, std::log(1e-30f), std::log2(1e-30f), 0.785398163f}},
        {"guarded functions keep ordinary values", {0.6f, 0.0f, 0.8f, 2.0f}},
        {"fxSmoothstep and vec3 fxPow ordinary values", {0.5f, 8.0f, 8.0f, 8.0f}},
    };
    auto program = buildLibraryProgram(kValueEffect);
    ASSERT_TRUE(program->ok()) << program->log();
    // These are set at run time, so the shader compiler cannot see that the inputs are zero, NaN
    // or infinite and fold the guards away.
    program->setFloat("zero", 0.0f);
    program->setFloat("nanValue", std::numeric_limits<float>::quiet_NaN());
    program->setFloat("infValue", std::numeric_limits<float>::infinity());
    const int count = static_cast<int>(cases.size());
    // One row with one column per case.
    const std::vector<Rgba> pixels = program->render(count, 1);

    // Exact arithmetic apart from log/log2, whose llvmpipe versions are
    // accurate to about 1e-6 relative (1e-4 absolute at -100).
    for (int i = 0; i < count; ++i) {
        // Index 17 holds the fxLog and fxLog2 results. Their magnitude, near 69 and 100, needs the
        // wider bound.
        const float eps = i == 17 ? 1e-4f : 1e-5f;
        EXPECT_TRUE(near(pixels[i], cases[i].expected, eps))
            << cases[i].what << ": got " << describe(pixels[i]) << ", expected " << describe(cases[i].expected);
    }
}

// ---- noise ranges over many points ----

const char* const kNoiseEffect = R"(
void main() {
    vec2 p = (gl_FragCoord.xy - 32.0) * 0.37 + vec2(0.013, 0.029);
    fragColor = vec4(vnoise(p), fbm2(p), snoise(vec3(p, p.x * 0.5 - p.y)), fbm3(vec3(p * 0.5, 1.3)));
}
)";

TEST_F(LibraryGpuTest, NoiseStaysInItsRange) {
    auto program = buildLibraryProgram(kNoiseEffect);
    ASSERT_TRUE(program->ok()) << program->log();
    // 4096 samples. p runs from about -11.7 to 11.7 on both axes, plus the small offsets, which
    // spans many noise cells.
    const std::vector<Rgba> pixels = program->render(64, 64);

    // The ±1e9 starting values make the first sample replace them.
    float snoiseMin = 1e9f, snoiseMax = -1e9f, snoiseSum = 0.0f;
    float vnoiseMin = 1e9f, vnoiseMax = -1e9f;
    for (const Rgba& p : pixels) {
        // ASSERT stops at the first bad pixel rather than reporting thousands.
        ASSERT_GE(p.r, 0.0f) << "vnoise";
        ASSERT_LT(p.r, 1.0f) << "vnoise";
        ASSERT_GE(p.g, 0.0f) << "fbm2";
        ASSERT_LT(p.g, 1.0f) << "fbm2";
        // The 0.6 / 42 simplex formulation peaks a little under 1 in size.
        ASSERT_GE(p.b, -1.05f) << "snoise";
        ASSERT_LE(p.b, 1.05f) << "snoise";
        // fbm3 is allowed 0.05 beyond [0, 1] on each side.
        ASSERT_GE(p.a, -0.05f) << "fbm3";
        ASSERT_LE(p.a, 1.05f) << "fbm3";
        snoiseMin = std::fmin(snoiseMin, p.b);
        snoiseMax = std::fmax(snoiseMax, p.b);
        snoiseSum += p.b;
        vnoiseMin = std::fmin(vnoiseMin, p.r);
        vnoiseMax = std::fmax(vnoiseMax, p.r);
    }
    // A broken gradient table or falloff shows as a squashed or shifted range.
    EXPECT_LT(snoiseMin, -0.5f);
    EXPECT_GT(snoiseMax, 0.5f);
    // Over 4096 samples, a mean more than 0.1 from zero means the output is biased.
    EXPECT_NEAR(snoiseSum / static_cast<float>(pixels.size()), 0.0f, 0.1f);
    // vnoise must reach below 0.2 and above 0.8. A range squeezed towards the middle fails.
    EXPECT_LT(vnoiseMin, 0.2f);
    EXPECT_GT(vnoiseMax, 0.8f);
}

// ---- functions that read the mask field and the input picture ----

const char* const kFieldEffect = R"(
uniform vec3 testColour;
uniform float amt;
void main() {
    vec2 uv = i_uv / maxUV;
    fragColor = vec4(vol3D(testColour, uv, amt), maskAt(uv));
}
)";

// Field texels over a 4 x 4 grid.
using FieldMaker = Rgba (*)(int x, int y);

// r steps to 1 from column 1 onwards. g rises by 1/3 per column, b by 1/6 per column plus row, and
// a by 1/3 per row.
Rgba reliefField(int x, int y) {  // person on the right, sloping blur and luma
    return {x >= 1 ? 1.0f : 0.0f, static_cast<float>(x) / 3.0f, static_cast<float>(x + y) / 6.0f,
            static_cast<float>(y) / 3.0f};
}
// Every texel has r = 0 and g = 0.03, while b and a slope as in reliefField.
Rgba outsideField(int x, int y) {  // r + g/2 = 0.015: no person, yet sloping blur
    return {0.0f, 0.03f, static_cast<float>(x + y) / 6.0f, static_cast<float>(y) / 3.0f};
}
// The same texel everywhere, so there is no slope anywhere.
Rgba flatFullFrameField(int, int) { return {1.0f, 1.0f, 1.0f, 0.5f}; }

// Row-major with y outer: texel (x, y) lands at index y * 4 + x. This is the order glTexImage2D
// takes, with its first row at v = 0.
std::vector<Rgba> fieldTexels(FieldMaker make) {
    std::vector<Rgba> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) texels.push_back(make(x, y));
    return texels;
}

// The program is built once per test. fieldTexel 0.25 is the texel size of the 4 x 4 field. Scope
// starts at 0, and MaskFollowsScopeAndSource overrides it.
class FieldGpuTest : public LibraryGpuTest {
protected:
    void SetUp() override {
        LibraryGpuTest::SetUp();
        program_ = buildLibraryProgram(kFieldEffect);
        ASSERT_TRUE(program_->ok()) << program_->log();
        program_->setVec2("fieldTexel", 0.25f, 0.25f);
        program_->setFloat("Scope", 0.0f);
    }
    // Both textures are locals that are deleted on return. They live through render, which has
    // already read the pixels back by then. The input is always an opaque mid grey on unit 0, and
    // the field is on unit 1.
    std::vector<Rgba> renderVolume(FieldMaker make, float amt) {
        TestTexture field(4, 4, fieldTexels(make));
        TestTexture input(Rgba{0.3f, 0.3f, 0.3f, 1.0f});
        program_->bindTexture("inputTexture", 0, input);
        program_->bindTexture("maskField", 1, field);
        program_->setFloat("amt", amt);
        program_->setVec3("testColour", kColour.r, kColour.g, kColour.b);
        return program_->render(4, 4);
    }
    static constexpr Rgba kColour{0.8f, 0.4f, 0.2f, 1.0f};
    std::unique_ptr<ShaderTestProgram> program_;
};

// An eps of 0 demands exact equality with kColour.
struct VolumeCase {
    const char* name;
    FieldMaker field;
    float amt;
    float eps;
};

TEST_F(FieldGpuTest, VolumeKeepsColourWhereItMustNotLight) {
    const VolumeCase cases[] = {
        {"amt 0", reliefField, 0.0f, 0.0f},
        {"amt 0.001", reliefField, 0.001f, 0.0f},
        {"negative amt", reliefField, -1.0f, 0.0f},
        {"outside the person", outsideField, 1.0f, 0.0f},
        // The flat-surface normalisers are the same expressions as the lit
        // terms; only their rounding (an ulp or two) may differ.
        {"flat full-frame field", flatFullFrameField, 1.0f, 2e-6f},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rgba> pixels = renderVolume(c.field, c.amt);
        for (const Rgba& p : pixels) {
            // Alpha carries maskAt, not the lit colour, so it is set to 1 to compare against
            // kColour's alpha.
            EXPECT_TRUE(near({p.r, p.g, p.b, 1.0f}, kColour, c.eps)) << describe(p);
        }
    }
}

TEST_F(FieldGpuTest, VolumeLightsAReliefInsideThePerson) {
    // Control for the cases above: the same relief does change the colour.
    const std::vector<Rgba> pixels = renderVolume(reliefField, 1.0f);
    float largest = 0.0f;
    for (const Rgba& p : pixels) {
        // The summed absolute RGB difference of each pixel. The largest one over the 16 pixels
        // must exceed 0.05.
        largest = std::fmax(largest, std::fabs(p.r - kColour.r) + std::fabs(p.g - kColour.g) +
                                         std::fabs(p.b - kColour.b));
    }
    EXPECT_GT(largest, 0.05f);
}

struct MaskCase {
    const char* name;
    float scope;
    float source;
    Rgba input;
    float expected;
};

// The field is all zero and amt is 0, so the case only changes the mask in alpha. The expected
// values show Scope and Mask_Source being rounded: Scope 0.4 acts as 0, and source 0.6 acts as the
// luma key. With an alpha source, the mask is the input's alpha, 0.4.
TEST_F(FieldGpuTest, MaskFollowsScopeAndSource) {
    const Rgba transparent{0, 0, 0, 0};
    const Rgba halfGrey{0.2f, 0.2f, 0.2f, 0.4f};
    const Rgba whiteOpaque{1, 1, 1, 1};
    const MaskCase cases[] = {
        {"full frame, alpha source", 0.0f, 0.0f, transparent, 1.0f},
        {"full frame, luma key", 0.0f, 1.0f, transparent, 1.0f},
        {"full frame, source 2", 0.0f, 2.0f, transparent, 1.0f},
        {"scope 0.4 rounds to full frame", 0.4f, 1.0f, transparent, 1.0f},
        {"person, alpha source", 1.0f, 0.0f, halfGrey, 0.4f},
        {"person, luma key, transparent pixel", 1.0f, 1.0f, transparent, 0.0f},
        {"person, luma key, bright pixel", 1.0f, 1.0f, whiteOpaque, 1.0f},
        {"person, source 0.6 rounds to luma key", 1.0f, 0.6f, whiteOpaque, 1.0f},
        {"person, source 2", 1.0f, 2.0f, transparent, 1.0f},
    };
    // A 1 x 1 field that is zero in every channel, shared by all cases.
    TestTexture field(Rgba{0, 0, 0, 0});
    program_->bindTexture("maskField", 1, field);
    program_->setFloat("amt", 0.0f);
    program_->setFloat("Luma_Key", 0.12f);
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh 1 x 1 input for each case, deleted at the end of the iteration after render.
        TestTexture input(c.input);
        program_->bindTexture("inputTexture", 0, input);
        program_->setFloat("Scope", c.scope);
        program_->setFloat("Mask_Source", c.source);
        const std::vector<Rgba> pixels = program_->render(2, 2);
        // Input and field are uniform, so all four pixels must carry the same mask.
        for (const Rgba& p : pixels) EXPECT_NEAR(p.a, c.expected, 1e-6f);
    }
}

}  // namespace
}  // namespace orin::testing
