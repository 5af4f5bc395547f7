// The debris layer: 96 pieces broken off the finished picture where the
// performer moves, living entirely on the GPU. Each frame with debris runs
// four simulation stages (one per state texture, the same update each
// time), cuts each newborn's picture into its tile of the atlas, and draws
// the frame's final output: the effect picture with every piece shaped,
// lit and composed in front of or behind it, each output pixel visiting
// only the pieces that the bins pass listed for its tile.
//
// Its programs are compiled the first time a frame needs them; a failure
// keeps the layer off, silently, until GL release. The state starts with
// every piece dead, keeps its pieces while the layer is off or the output
// size changes, and goes with GL release.
#pragma once

#include <array>
#include <cstdint>

#include "debris/DebrisMaterials.h"
#include "ffgl/ShaderProgram.h"
#include "pipeline/DebrisLayer.h"
#include "pipeline/SceneTargetPool.h"
#include "pipeline/TemporalField.h"

namespace orin {

class DebrisStage final : public DebrisLayer {
public:
    static constexpr int kPieces = 96;

    const ffgl::RenderTarget* prepare(const Frame& frame) override;
    void run(const Frame& frame, const DebrisFields& fields, float frameDt, PassRunner& passes) override;
    void release() override;

    // For tests: the pieces' state (layers 0..3: s0..s3; 4: the atlas).
    const TemporalField& state() const { return state_; }
    std::int32_t frameCount() const { return frameCount_; }

private:
    bool prepareResources(int width, int height);
    bool prepareBins(int outputWidth, int outputHeight);
    bool ensurePrograms();
    void simulate(const Frame& frame, const DebrisFields& fields, float frameDt, float aspect, PassRunner& passes);

    enum SimulationUniform {
        kDt, kAmount, kInertia, kSeed, kStage, kAspect, kUseMotion, kG, kTau, kInherit, kPop, kSpin, kLife,
        kSizeMin, kSizeMax, kSpawn, kDrip, kTurb, kSizeBy, kRest, kFric, kCollide, kFloor, kSimulationUniforms
    };
    enum BinsUniform { kBinsTiles, kBinsAspect, kBinsLastDt, kBinsStretch, kBinsExpand, kBinsFlutA, kBinsUniforms };
    enum RenderUniform {
        kRenderAspect, kPtime, kRenderLife, kLastDt, kStretch, kExpand, kTwinkle, kAdditive, kQuant, kFlutA,
        kFlutW, kShape, kRenderUniforms
    };

    ffgl::ShaderProgram simulationProgram_;
    ffgl::ShaderProgram atlasProgram_;
    ffgl::ShaderProgram binsProgram_;
    ffgl::ShaderProgram renderProgram_;
    bool programsFailed_ = false;
    std::array<ffgl::Uniform, kSimulationUniforms> simulation_;
    ffgl::Uniform atlasAspect_;
    std::array<ffgl::Uniform, kBinsUniforms> bins_;
    std::array<ffgl::Uniform, kRenderUniforms> render_;

    SceneTargetSlot pictureSlot_;  // the main pass's output, from the shared pool
    // s0..s3 (96 x 1 RGBA32F) and the atlas (384 x 256 RGBA8), flipping
    // together on one index.
    static constexpr int kAtlasLayer = 4;
    TemporalField state_{GL_RGBA32F, 5};
    int storedWidth_ = 0;
    int storedHeight_ = 0;
    // Per tile of the output, the pieces that can touch it (RGBA32F, 24
    // pieces per channel); made again when the output size changes.
    ffgl::RenderTarget binTarget_;
    int binnedWidth_ = 0;
    int binnedHeight_ = 0;

    int row_ = 0;                  // this frame's material row
    std::int32_t frameCount_ = 0;  // frames with debris since construction
    float clock_ = 0.0f;           // seconds of debris, wrapped at 4096
};

}  // namespace orin
