// The assembled main programs under the reference compiler (glslangValidator)
// and on llvmpipe, and the Petalfall effect's behaviour where it is exactly
// predictable.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "GlTestContext.h"
#include "ShaderTestProgram.h"
#include "petalfall_glsl.h"

namespace orin::test {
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
    ASSERT_NE(GlTestContext::acquire(), nullptr) << GlTestContext::error();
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
        if (!GlTestContext::acquire()) return;
        program_ = new ShaderTestProgram(effectProgramText(glsl::petalfall, {true, true}, petalfallParameters()));
    }
    static void TearDownTestSuite() {
        delete program_;
        program_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(GlTestContext::acquire(), nullptr) << GlTestContext::error();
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
}  // namespace orin::test

namespace orin::test {
namespace {

// The flower loop visits only the 2 x 2 nearest of the 3 x 3 cells around a
// pixel; the skipped ones can never reach it. Rendering the same program
// with the full 3 x 3 loop must give exactly the same picture.
TEST(PetalfallFlowerCells, NearestCellsGiveTheSamePictureAsTheFullNeighbourhood) {
    ASSERT_NE(GlTestContext::acquire(), nullptr) << GlTestContext::error();
    std::string fullLoop = glsl::petalfall;
    const std::pair<std::string, std::string> loops[] = {
        {"for (int oy = first.y; oy <= first.y + 1; ++oy)", "for (int oy = -1; oy <= 1; ++oy)"},
        {"for (int ox = first.x; ox <= first.x + 1; ++ox)", "for (int ox = -1; ox <= 1; ++ox)"},
    };
    for (const auto& [nearest, full] : loops) {
        const size_t at = fullLoop.find(nearest);
        ASSERT_NE(at, std::string::npos) << "the flower loop changed: " << nearest;
        fullLoop.replace(at, nearest.size(), full);
    }
    ShaderTestProgram nearestProgram(effectProgramText(glsl::petalfall, {true, true}, petalfallParameters()));
    ShaderTestProgram fullProgram(effectProgramText(fullLoop, {true, true}, petalfallParameters()));
    ASSERT_TRUE(nearestProgram.ok()) << nearestProgram.log();
    ASSERT_TRUE(fullProgram.ok()) << fullProgram.log();

    // A person in the middle third of the picture, so that flowers gather.
    std::vector<Rgba> field(16 * 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x) {
            const float inside = (x >= 5 && x < 11) ? 1.0f : 0.0f;
            field[size_t(y * 16 + x)] = Rgba{inside, inside, inside, 0.5f * inside};
        }
    TestTexture maskField(16, 9, field);
    TestTexture empty(Rgba{0, 0, 0, 0});
    TestTexture input(Rgba{0.4f, 0.3f, 0.2f, 1.0f});

    struct Case {
        float size, density, drift, spin, time;
    };
    const Case cases[] = {
        {0.085f, 1.0f, 0.66f, 0.3f, 1.5f},
        {0.2f, 1.0f, 2.0f, 2.0f, 7.25f},  // largest flowers, fastest fall and spin
        {0.02f, 1.0f, 0.0f, 0.0f, 3.0f},  // smallest flowers: many cells per pixel row
    };
    for (ShaderTestProgram* program : {&nearestProgram, &fullProgram}) {
        program->bindTexture("inputTexture", 0, input);
        program->bindTexture("maskField", 1, maskField);
        program->bindTexture("physField", 2, empty);
        program->bindTexture("revealField", 3, empty);
        program->bindTexture("inertiaField", 4, empty);
        program->setVec2("fieldTexel", 1.0f / 16.0f, 1.0f / 9.0f);
        program->setFloat("Inertia", 0.0f);
        program->setFloat("Mix", 1.0f);
        program->setFloat("Glow", 0.6f);
        program->setFloat("Body_Tint", 0.6f);
        program->setFloat("Scope", 1.0f);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("Size " + std::to_string(c.size) + " at t = " + std::to_string(c.time));
        std::vector<Rgba> pictures[2];
        int index = 0;
        for (ShaderTestProgram* program : {&nearestProgram, &fullProgram}) {
            program->setFloat("Size", c.size);
            program->setFloat("Density", c.density);
            program->setFloat("Drift", c.drift);
            program->setFloat("Spin", c.spin);
            program->setFloat("time", c.time);
            pictures[index++] = program->render(160, 90);
        }
        int different = 0, flowerPixels = 0;
        for (size_t i = 0; i < pictures[0].size(); ++i) {
            const Rgba& a = pictures[0][i];
            const Rgba& b = pictures[1][i];
            different += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
            flowerPixels += a.a > 0.05f && i % 160 < 40;  // left of the person: only flowers are there
        }
        EXPECT_EQ(different, 0);
        EXPECT_GT(flowerPixels, 20) << "the picture has flowers to compare";
    }
}

}  // namespace
}  // namespace orin::test
