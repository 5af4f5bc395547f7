// The debris simulation program on a fresh headless llvmpipe context: the
// test writes the 96 pieces' four state texels and the textures the program
// samples, the four stages draw into four 96 x 1 targets, and the pieces
// come back as they were written.
#pragma once

#include <string>
#include <vector>

#include "SimulationReference.h"
#include "support/GLPixels.h"
#include "ffgl/RenderTarget.h"
#include "ffgl/ScreenQuad.h"
#include "ffgl/ShaderProgram.h"

namespace orin::debristest {

constexpr int kPieces = 96;
// Field and picture size: 16:9 like the frames the layer sees, coarse
// enough that a test can keep its points clear of texel seams.
constexpr int kFieldWidth = 64;
constexpr int kFieldHeight = 36;

// Fields that are the same everywhere.
Field uniformField(double r, double g, double b, double a);
// An empty stage: no body, no motion, a transparent picture.
Scene emptyScene();

class SimulationTest : public orin::testing::GLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void setScene(const Scene& scene);
    const Scene& scene() const { return scene_; }

    // One frame: the four stages drawn from `state` (kPieces pieces) with
    // the same uniforms apart from "stage", each into its own target.
    std::vector<Piece> step(const std::vector<Piece>& state, const Settings& settings);

private:
    void upload(const ffgl::RenderTarget& target, const Field& field);

    ffgl::ScreenQuad quad_;
    ffgl::ShaderProgram program_;
    ffgl::RenderTarget state_[4];
    ffgl::RenderTarget next_[4];
    ffgl::RenderTarget picture_, phys_, mask_, motion_;
    Scene scene_;
};

// Channels of `got` farther from `want` than float rounding of the
// computation explains, as "name got .. want .." (empty when none).
std::string differences(const Piece& got, const Piece& want);

// What the program must write for every piece of `state`.
std::vector<Prediction> predictAll(const std::vector<Piece>& state, const Settings& settings, const Scene& scene);
// Pieces that differ from their prediction, as "piece i: .." lines (at most
// 8), fragile predictions left out.
std::vector<std::string> mismatches(const std::vector<Piece>& got, const std::vector<Prediction>& predictions);

// "seed" as the framework sets it in the n-th frame with debris, taking the
// first frame from n on whose seed hashes are robust (see
// seedHashesAreRobust).
float robustSeed(int frame);

}  // namespace orin::debristest
