/*
 * Runs the debris simulation program on the GL context and compares what it writes with the CPU
 * prediction. SetUp builds the quad, the program, four 96 x 1 float input targets and four output
 * targets, and the field textures, then uploads an empty scene. step writes each piece's four
 * texels into the input targets, draws four passes that differ only in "stage", each into its own
 * output target, and reads them back into pieces. predictAll and mismatches pair that readback
 * with predict's results and skip fragile predictions, and robustSeed picks a frame seed whose
 * hashes are not fragile.
 */
#include "SimulationHarness.h"

#include <cmath>
#include <sstream>

#include "debris_glsl.h"
#include "pipeline/FieldProgram.h"
#include "pipeline/PassRunner.h"

namespace orin::debristest {

Field uniformField(double r, double g, double b, double a) {
    // The painter ignores its coordinates, so every texel holds (r, g, b, a).
    return Field::painted(kFieldWidth, kFieldHeight, [=](double, double) { return std::array<double, 4>{r, g, b, a}; });
}

Scene emptyScene() {
    Scene scene;
    // The picture is painted as bytes, so its texels are already multiples of 1/255 and match the
    // GL_RGBA8 target that upload sends them to.
    scene.picture = Field::painted(
        kFieldWidth, kFieldHeight,
        [](double, double) {
            return std::array<double, 4>{0, 0, 0, 0};
        },
        true);
    scene.phys = uniformField(0, 0, 0, 0);
    scene.mask = uniformField(0, 0, 0, 0);
    scene.motion = uniformField(0, 0, 0, 1);
    return scene;
}

void SimulationTest::SetUp() {
    GLTest::SetUp();
    ASSERT_TRUE(quad_.create());
    // The passes in step bind units 0 to 7 in this same order, with s3Tex last at unit 7.
    ASSERT_TRUE(compileFieldProgram(program_, glsl::simulation, "debris simulation",
                                    {"fxTex", "s0Tex", "s1Tex", "s2Tex", "physTex", "fieldTex", "motionTex", "s3Tex"}));
    for (int s = 0; s < 4; ++s) {
        // One RGBA32F texel per piece, so a piece's floats go in and come back without byte
        // rounding.
        ASSERT_TRUE(state_[s].create(kPieces, 1, GL_RGBA32F));
        ASSERT_TRUE(next_[s].create(kPieces, 1, GL_RGBA32F));
    }
    ASSERT_TRUE(picture_.create(kFieldWidth, kFieldHeight, GL_RGBA8));
    for (ffgl::RenderTarget* field : {&phys_, &mask_, &motion_})
        ASSERT_TRUE(field->create(kFieldWidth, kFieldHeight, GL_RGBA32F));
    // Runs last because upload asserts that each field's size matches a target that must already
    // exist.
    setScene(emptyScene());
}

void SimulationTest::TearDown() {
    for (int s = 0; s < 4; ++s) {
        state_[s].release();
        next_[s].release();
    }
    for (ffgl::RenderTarget* field : {&picture_, &phys_, &mask_, &motion_}) field->release();
    program_.release();
    quad_.release();
    GLTest::TearDown();
}

void SimulationTest::upload(const ffgl::RenderTarget& target, const Field& field) {
    // A failed ASSERT returns from upload before anything is sent to GL.
    ASSERT_EQ(field.width, target.width());
    ASSERT_EQ(field.height, target.height());
    glBindTexture(GL_TEXTURE_2D, target.texture());
    if (field.bytes) {
        std::vector<std::uint8_t> bytes;
        // Byte fields hold k/255 values, so lround(value * 255) recovers k exactly, e.g. 0.6
        // (153/255) gives 153.
        for (float value : field.texels) bytes.push_back(std::uint8_t(std::lround(value * 255.f)));
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, field.width, field.height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, field.width, field.height, GL_RGBA, GL_FLOAT, field.texels.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void SimulationTest::setScene(const Scene& scene) {
    // Kept so that a test can hand the same fields to predict through scene().
    scene_ = scene;
    upload(picture_, scene.picture);
    upload(phys_, scene.phys);
    upload(mask_, scene.mask);
    upload(motion_, scene.motion);
}

std::vector<Piece> SimulationTest::step(const std::vector<Piece>& state, const Settings& s) {
    EXPECT_EQ(state.size(), std::size_t(kPieces));
    for (int q = 0; q < 4; ++q) {
        std::vector<float> texels;
        for (const Piece& piece : state)
            for (float value : piece.texel(q)) texels.push_back(value);
        glBindTexture(GL_TEXTURE_2D, state_[q].texture());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPieces, 1, GL_RGBA, GL_FLOAT, texels.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    // Without the motion field the framework binds the mask field again.
    const GLuint motion = s.useMotion > 0.5f ? motion_.texture() : mask_.texture();
    const Material& m = s.row;
    // Looks up the uniform by name for each pass.
    const auto u = [&](const char* name, float value) { return UniformValue(program_.uniform(name), value); };
    {
        PassRunner passes(quad_, false);
        // Every stage reads the same state_ inputs, so each next_ target comes from the frame's
        // starting state and not from the stage before it.
        for (int stage = 0; stage < 4; ++stage) {
            passes.run({"debris simulation",
                        program_,
                        {{0, picture_.texture()},
                         {1, state_[0].texture()},
                         {2, state_[1].texture()},
                         {3, state_[2].texture()},
                         {4, phys_.texture()},
                         {5, mask_.texture()},
                         {6, motion},
                         {7, state_[3].texture()}},
                        PassTarget::into(next_[stage]),
                        {u("dt", s.dt),
                         u("amount", s.amount),
                         u("inertia", s.inertia),
                         u("seed", s.seed),
                         u("stage", float(stage)),
                         u("aspect", s.aspect),
                         u("useMotion", s.useMotion),
                         u("mG", m.mG),
                         u("mTau", m.mTau),
                         u("mInherit", m.mInherit),
                         u("mPop", m.mPop),
                         u("mSpin", m.mSpin),
                         u("mLife", m.mLife),
                         u("mSizeMin", m.mSizeMin),
                         u("mSizeMax", m.mSizeMax),
                         u("mSpawn", m.mSpawn),
                         u("mDrip", m.mDrip),
                         u("mTurb", m.mTurb),
                         u("mSizeBy", m.mSizeBy),
                         u("mRest", m.mRest),
                         u("mFric", m.mFric),
                         u("mCollide", s.mCollide()),
                         u("mFloor", s.floor)}});
        }
    }

    std::vector<Piece> out(kPieces);
    for (int q = 0; q < 4; ++q) {
        const orin::testing::Pixels<float> texels = orin::testing::readFloats(next_[q]);
        // Piece i is read back from texel (i, 0) of each of the four outputs.
        for (int i = 0; i < kPieces; ++i) out[std::size_t(i)].setTexel(q, texels.at(i, 0));
    }
    return out;
}

std::string differences(const Piece& got, const Piece& want) {
    std::ostringstream out;
    // Sixteen channels: four texels of four components, in kChannelNames order.
    for (int c = 0; c < 16; ++c) {
        const double g = channel(got, c), w = channel(want, c);
        // The float steps of the update against the double reference. The
        // largest share: a surface normal is the difference of two filtered
        // lookups 0.008 apart, values near 0.5 whose difference keeps five
        // digits, and a grazing hit multiplies it into the spin by 12.
        if (std::abs(g - w) <= 1e-4 + 2e-5 * std::abs(w)) continue;
        // For example, with w = 2 a channel passes up to 1e-4 + 4e-5 = 1.4e-4 away.
        out << kChannelNames[c] << " got " << g << " want " << w << "; ";
    }
    return out.str();
}

}  // namespace orin::debristest

namespace orin::debristest {

std::vector<Prediction> predictAll(const std::vector<Piece>& state, const Settings& settings, const Scene& scene) {
    std::vector<Prediction> predictions;
    // The index goes along because the prediction's hashes take the piece index.
    for (std::size_t i = 0; i < state.size(); ++i) predictions.push_back(predict(state[i], int(i), settings, scene));
    return predictions;
}

std::vector<std::string> mismatches(const std::vector<Piece>& got, const std::vector<Prediction>& predictions) {
    std::vector<std::string> lines;
    int count = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (predictions[i].fragile) continue;
        const std::string diff = differences(got[i], predictions[i].piece);
        // count keeps rising past 8 so the tail line can report how many were not listed; 11
        // differing pieces give 8 lines and "3 more". Fragile pieces are never counted.
        if (diff.empty() || ++count > 8) continue;
        lines.push_back("piece " + std::to_string(i) + " (candidate " + std::to_string(predictions[i].birthCandidate) +
                        "): " + diff);
    }
    if (count > 8) lines.push_back(std::to_string(count - 8) + " more");
    return lines;
}

float robustSeed(int frame) {
    for (unsigned n = unsigned(frame);; ++n) {
        // n wraps at 9973, so frame 2 gives 2 * 0.61803 + 1 = 2.23606; a frame whose seed is
        // fragile moves on to n + 1.
        const float seed = float(n % 9973u) * 0.61803f + 1.f;
        if (seedHashesAreRobust(seed)) return seed;
    }
}

}  // namespace orin::debristest
