// The assembled main programs under the reference compiler (glslangValidator)
// and on llvmpipe, and the Petalfall effect's behaviour where it is exactly
// predictable.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/GLTest.h"
#include "ShaderTestProgram.h"
#include "petalfall_glsl.h"

namespace orin::testing {
namespace {

const char* const kMinimalEffect = "void main() { fragColor = srcPM(i_uv / maxUV); }\n";

struct ValidatorResult {
    int exitCode;
    std::string log;
};

#ifdef ORIN_GLSLANG_VALIDATOR
// Writes the text to a temporary .frag file and runs the validator on it as a
// fragment shader; the exit code is 0 only when it compiles.
ValidatorResult runValidator(const std::string& text) {
    char path[] = "/tmp/orin_shader_XXXXXX.frag";
    const int fd = mkstemps(path, 5);
    if (fd < 0) return {-1, "cannot create a temporary file"};
    close(fd);
    std::ofstream(path) << text;
    const std::string command = std::string("\"") + ORIN_GLSLANG_VALIDATOR + "\" -S frag \"" + path + "\" 2>&1";
    ValidatorResult result{-1, ""};
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 512> buffer{};
        while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) result.log += buffer.data();
        const int status = pclose(pipe);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::remove(path);
    return result;
}
#endif

struct ProgramCase {
    const char* name;
    const char* effect;
    const std::vector<std::string>& (*parameters)();
    AssemblySwitches switches;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class AssembledProgramCompiles : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(AssembledProgramCompiles, UnderReferenceCompiler) {
#ifdef ORIN_GLSLANG_VALIDATOR
    const ProgramCase& c = GetParam();
    const std::string text = effectProgramText(c.effect, c.switches, c.parameters());
    const ValidatorResult result = runValidator(text);
    EXPECT_EQ(result.exitCode, 0) << result.log;
#else
    GTEST_SKIP() << "glslangValidator was not found at configure time (Debian package glslang-tools)";
#endif
}

TEST_P(AssembledProgramCompiles, OnLlvmpipe) {
    ASSERT_NE(GLTest::processContext(), nullptr) << GLTest::processContextError();
    const ProgramCase& c = GetParam();
    ShaderTestProgram program(effectProgramText(c.effect, c.switches, c.parameters()));
    EXPECT_TRUE(program.ok()) << program.log();
}

INSTANTIATE_TEST_SUITE_P(
    AllSwitches, AssembledProgramCompiles,
    ::testing::Values(
        ProgramCase{"Petalfall", glsl::petalfall, petalfallParameters, {true, true}},
        ProgramCase{"PetalfallNoReveal", glsl::petalfall, petalfallParameters, {true, false}},
        ProgramCase{"PetalfallNoInertia", glsl::petalfall, petalfallParameters, {false, true}},
        ProgramCase{"PetalfallPlain", glsl::petalfall, petalfallParameters, {false, false}},
        ProgramCase{"MinimalEffect", kMinimalEffect, libraryParameters, {true, true}},
        ProgramCase{"MinimalEffectPlain", kMinimalEffect, libraryParameters, {false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Petalfall behaviour ----

class PetalfallGpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!GLTest::processContext()) return;
        program_ = new ShaderTestProgram(effectProgramText(glsl::petalfall, {true, true}, petalfallParameters()));
    }
    static void TearDownTestSuite() {
        delete program_;
        program_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(GLTest::processContext(), nullptr) << GLTest::processContextError();
        ASSERT_TRUE(program_->ok()) << program_->log();
        const std::pair<const char*, float> defaults[] = {
            {"Palette", 0.0f}, {"Size", 0.085f}, {"Density", 0.45f}, {"Drift", 0.66f},
            {"Glow", 0.6f}, {"Body_Tint", 0.6f}, {"Spin", 0.3f}, {"Volume_3D", 0.0f},
            {"Mix", 1.0f}, {"Motion_Mode", 0.0f}, {"Motion", 1.0f}, {"Inertia", 1.0f},
            {"Scope", 1.0f}, {"Mask_Source", 0.0f}, {"Luma_Key", 0.12f}, {"time", 0.0f},
            {"fxInertiaPre", 0.0f}};
        for (const auto& [name, value] : defaults) program_->setFloat(name, value);
        program_->setVec2("fieldTexel", 1.0f / 8.0f, 1.0f / 8.0f);
        program_->bindTexture("maskField", 1, emptyField_);
        program_->bindTexture("physField", 2, emptyField_);
        program_->bindTexture("revealField", 3, emptyField_);
        program_->bindTexture("inertiaField", 4, emptyField_);
    }
    static ShaderTestProgram* program_;
    TestTexture emptyField_{Rgba{0, 0, 0, 0}};
};

ShaderTestProgram* PetalfallGpuTest::program_ = nullptr;

TEST_F(PetalfallGpuTest, MixZeroReturnsTheInput) {
    program_->setFloat("Mix", 0.0f);
    const Rgba inputs[] = {{0.2f, 0.1f, 0.3f, 0.5f}, {0.9f, 0.8f, 0.7f, 1.0f}};
    for (const Rgba& colour : inputs) {
        TestTexture input(colour);
        program_->bindTexture("inputTexture", 0, input);
        for (const Rgba& p : program_->render(8, 8)) {
            // The input is divided by its alpha and multiplied back: an ulp.
            EXPECT_NEAR(p.r, colour.r, 1e-6f);
            EXPECT_NEAR(p.g, colour.g, 1e-6f);
            EXPECT_NEAR(p.b, colour.b, 1e-6f);
            EXPECT_NEAR(p.a, colour.a, 1e-6f);
        }
    }
}

TEST_F(PetalfallGpuTest, MixZeroOnTransparentInputIsBlack) {
    program_->setFloat("Mix", 0.0f);
    TestTexture input(Rgba{0.3f, 0.3f, 0.3f, 0.00005f});
    program_->bindTexture("inputTexture", 0, input);
    for (const Rgba& p : program_->render(4, 4)) {
        EXPECT_EQ(p.r, 0.0f);
        EXPECT_EQ(p.g, 0.0f);
        EXPECT_EQ(p.b, 0.0f);
        EXPECT_NEAR(p.a, 0.00005f, 1e-9f);
    }
}

struct PaletteCase {
    float sent;
    int tip;  // 0xRRGGBB of the palette's colour 1
};

std::array<float, 3> scaledClamped(int rgb, float k) {
    auto channel = [&](int shift) { return std::fmin(1.0f, static_cast<float>((rgb >> shift) & 255) / 255.0f * k); };
    return {channel(16), channel(8), channel(0)};
}

// A white, fully keyed body with full tint, no glow and no flowers shows the
// palette's tip colour times 1.4 and times the sparkle (1.4 or 0.6), so the
// straight colour of each pixel is tip x 1.96 or tip x 0.84, clamped.
TEST_F(PetalfallGpuTest, PaletteIndexIsRoundedAndClamped) {
    const PaletteCase cases[] = {
        {0.0f, 0xc04dff}, {1.4f, 0xff4da8}, {1.6f, 0xffb830}, {2.0f, 0xffb830},
        {3.6f, 0x30c8ff}, {7.0f, 0x30c8ff}, {-0.4f, 0xc04dff}};
    TestTexture white(Rgba{1, 1, 1, 1});
    program_->bindTexture("inputTexture", 0, white);
    program_->setFloat("Scope", 0.0f);
    program_->setFloat("Body_Tint", 1.0f);
    program_->setFloat("Glow", 0.0f);
    program_->setFloat("Density", 0.0f);
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE("Palette " + std::to_string(c.sent));
        program_->setFloat("Palette", c.sent);
        const auto bright = scaledClamped(c.tip, 1.96f);
        const auto dim = scaledClamped(c.tip, 0.84f);
        int matching = 0;
        const std::vector<Rgba> pixels = program_->render(8, 8);
        for (const Rgba& p : pixels) {
            const std::array<float, 3> straight = {p.r / p.a, p.g / p.a, p.b / p.a};
            auto same = [&](const std::array<float, 3>& want) {
                return std::fabs(straight[0] - want[0]) < 1e-4f && std::fabs(straight[1] - want[1]) < 1e-4f &&
                       std::fabs(straight[2] - want[2]) < 1e-4f;
            };
            if (same(bright) || same(dim)) ++matching;
        }
        // A rare dust sparkle (0.3 % of the 2 x 2 blocks) may cover one block.
        EXPECT_GE(matching, static_cast<int>(pixels.size()) - 4);
    }
}

}  // namespace
}  // namespace orin::testing

namespace orin::testing {
namespace {

// Renders programs of the effect over the same scene: a person in the middle
// third of a 160 x 90 picture, so that flowers gather around it.
class FlowerScene {
public:
    struct Settings {
        float size, density, drift, spin, time, palette;
    };

    FlowerScene() : maskField_(16, 9, personField()), empty_(Rgba{0, 0, 0, 0}), input_(Rgba{0.4f, 0.3f, 0.2f, 1.0f}) {}

    std::vector<Rgba> render(ShaderTestProgram& program, const Settings& s) {
        program.bindTexture("inputTexture", 0, input_);
        program.bindTexture("maskField", 1, maskField_);
        program.bindTexture("physField", 2, empty_);
        program.bindTexture("revealField", 3, empty_);
        program.bindTexture("inertiaField", 4, empty_);
        program.setVec2("fieldTexel", 1.0f / 16.0f, 1.0f / 9.0f);
        program.setFloat("Inertia", 0.0f);
        program.setFloat("Mix", 1.0f);
        program.setFloat("Glow", 0.6f);
        program.setFloat("Body_Tint", 0.6f);
        program.setFloat("Scope", 1.0f);
        program.setFloat("Size", s.size);
        program.setFloat("Density", s.density);
        program.setFloat("Drift", s.drift);
        program.setFloat("Spin", s.spin);
        program.setFloat("time", s.time);
        program.setFloat("Palette", s.palette);
        return program.render(kWidth, kHeight);
    }

    // Pixels left of the person carrying a flower: only flowers are there.
    static int flowerPixels(const std::vector<Rgba>& picture) {
        int n = 0;
        for (size_t i = 0; i < picture.size(); ++i) n += picture[i].a > 0.05f && i % kWidth < 40;
        return n;
    }

    static constexpr int kWidth = 160, kHeight = 90;

private:
    static std::vector<Rgba> personField() {
        std::vector<Rgba> field(16 * 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 16; ++x) {
                const float inside = (x >= 5 && x < 11) ? 1.0f : 0.0f;
                field[size_t(y * 16 + x)] = Rgba{inside, inside, inside, 0.5f * inside};
            }
        return field;
    }
    TestTexture maskField_, empty_, input_;
};

const FlowerScene::Settings kFlowerSettings[] = {
    {0.085f, 1.0f, 0.66f, 0.3f, 1.5f, 0.0f},
    {0.2f, 1.0f, 2.0f, 2.0f, 7.25f, 2.0f},   // largest flowers, fastest fall and spin
    {0.02f, 1.0f, 0.0f, 0.0f, 3.0f, 1.0f},   // smallest flowers: many cells per pixel row
    {0.12f, 0.45f, 1.3f, 1.7f, 2047.9f, 3.0f},  // late on the clock: hashes of large cell ids
    {0.06f, 0.58f, 0.4f, 0.9f, 311.2f, 1.0f},
    // The smallest, fastest-falling flowers on the elapsed-time clock, which
    // does not wrap: the grid's coordinates grow large and round coarsely.
    {0.02f, 1.0f, 2.0f, 1.0f, 6500.2f, 0.0f},     // under 2 hours: the 2 x 2 cells still
    {0.02f, 1.0f, 2.0f, 2.0f, 9000.3f, 2.0f},     // 2.5 hours: 3 x 3 in the second layer
    {0.02f, 1.0f, 2.0f, 0.3f, 86400.7f, 3.0f},    // a day
    {0.02f, 1.0f, 2.0f, 0.7f, 263410.16f, 1.0f},  // 3 days
    {0.02f, 1.0f, 2.0f, 1.5f, 1313148.2f, 0.0f},  // 15 days
    {0.02f, 1.0f, 2.0f, 0.3f, 3000000.5f, 1.0f},  // 35 days
};

// Of the 2 x 2 nearest cells (all 3 x 3 far into the elapsed-time clock) the
// effect draws only those whose flower can reach the pixel and whose hash
// passes the largest density threshold; the others are transparent there.
// Drawing all of them must give exactly the same picture.
TEST(PetalfallFlowerCells, DrawingOnlyTheCellsThatCanReachThePixelChangesNothing) {
    ASSERT_NE(GLTest::processContext(), nullptr) << GLTest::processContextError();
    std::string allCandidates = glsl::petalfall;
    const std::string selection = "bool may = dot(d, d) <= reach * reach && h.z <= Density * 1.75;";
    const size_t at = allCandidates.find(selection);
    ASSERT_NE(at, std::string::npos) << "the candidate selection changed: " << selection;
    allCandidates.replace(at, selection.size(), "bool may = true;");
    ShaderTestProgram effect(effectProgramText(glsl::petalfall, {true, true}, petalfallParameters()));
    ShaderTestProgram unselected(effectProgramText(allCandidates, {true, true}, petalfallParameters()));
    ASSERT_TRUE(effect.ok()) << effect.log();
    ASSERT_TRUE(unselected.ok()) << unselected.log();

    FlowerScene scene;
    for (const FlowerScene::Settings& s : kFlowerSettings) {
        SCOPED_TRACE("Size " + std::to_string(s.size) + " at t = " + std::to_string(s.time));
        const std::vector<Rgba> selected = scene.render(effect, s);
        const std::vector<Rgba> all = scene.render(unselected, s);
        int different = 0;
        for (size_t i = 0; i < selected.size(); ++i) {
            const Rgba& a = selected[i];
            const Rgba& b = all[i];
            different += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
        }
        EXPECT_EQ(different, 0);
        EXPECT_GT(FlowerScene::flowerPixels(selected), 20) << "the picture has flowers to compare";
    }
}

// The effect against the same effect written plainly (petalfall_plain.glsl):
// all 3 x 3 cells around each pixel, each flower's petals from its angle by
// arctangent, fract, cosines and powers. The effect visits only the 2 x 2
// nearest cells (all 3 x 3 once the grid rounds coarsely) and works the
// petals out by algebra on the vectors; it must draw the same flowers, to
// within rounding: no channel 2/255 apart, and hardly any 1/255 apart.
TEST(PetalfallFlowerCells, MatchTheFlowersWrittenPlainly) {
    ASSERT_NE(GLTest::processContext(), nullptr) << GLTest::processContextError();
    ShaderTestProgram effect(effectProgramText(glsl::petalfall, {true, true}, petalfallParameters()));
    ShaderTestProgram plain(effectProgramText(glsl::petalfall_plain, {true, true}, petalfallParameters()));
    ASSERT_TRUE(effect.ok()) << effect.log();
    ASSERT_TRUE(plain.ok()) << plain.log();

    FlowerScene scene;
    for (const FlowerScene::Settings& s : kFlowerSettings) {
        SCOPED_TRACE("Size " + std::to_string(s.size) + " at t = " + std::to_string(s.time));
        const std::vector<Rgba> got = scene.render(effect, s);
        const std::vector<Rgba> want = scene.render(plain, s);
        float largest = 0.0f;
        int beyondOneStep = 0, channels = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const float d[4] = {got[i].r - want[i].r, got[i].g - want[i].g, got[i].b - want[i].b,
                                got[i].a - want[i].a};
            for (float v : d) {
                largest = std::max(largest, std::fabs(v));
                beyondOneStep += std::fabs(v) > 1.0f / 255.0f;
                ++channels;
            }
        }
        EXPECT_LT(largest, 2.0f / 255.0f);
        EXPECT_LE(beyondOneStep * 1000, channels) << beyondOneStep << " channels more than 1/255 apart";
        EXPECT_GT(FlowerScene::flowerPixels(want), 20) << "the picture has flowers to compare";
    }
}

}  // namespace
}  // namespace orin::testing
