/*
 * Runs the debris layer on the GPU each frame. prepare picks the material row and makes sure the
 * programs, the piece state, the picture target and the bin grid exist. run then drives four
 * programs in a fixed order: the simulation writes the piece state in four stages, the atlas pass
 * builds the next atlas from the picture and that new state, the bins pass fills one texel per
 * 16-pixel output tile, and the render pass draws into the host framebuffer. run reads row_ and
 * the picture slot that prepare sets up. release drops every GL resource and clears the failure
 * flag, so the programs compile again afterwards.
 */
#include "debris/DebrisStage.h"

#include "debris/PassText.h"
#include "debris_glsl.h"
#include "pipeline/FieldProgram.h"

namespace orin {
namespace {

// Each name's position must match the index constant used for it in run and simulate, because
// ensurePrograms stores uniform i under index i. This array has 23 names, the bins array 6 and the
// render array 12.
constexpr const char* kSimulationUniformNames[] = {
    "dt",       "amount",   "inertia", "seed",  "stage", "aspect", "useMotion", "mG",   "mTau",    "mInherit",
    "mPop",     "mSpin",    "mLife",   "mSizeMin", "mSizeMax", "mSpawn", "mDrip", "mTurb", "mSizeBy", "mRest",
    "mFric",    "mCollide", "mFloor"};
constexpr const char* kBinsUniformNames[] = {"tiles", "aspect", "lastDt", "mStretch", "mExpand", "mFlutA"};
constexpr const char* kRenderUniformNames[] = {"aspect",   "ptime",    "mLife",     "lastDt", "mStretch", "mExpand",
                                               "mTwinkle", "mAdditive", "mQuant", "mFlutA", "mFlutW",   "mShape"};

// Size of the RGBA8 atlas layer, fixed however large the output is.
constexpr int kAtlasWidth = 384;
constexpr int kAtlasHeight = 256;

// Output pixels per bin tile, across and up.
constexpr int kBinTilePixels = 16;
// The bins and render programs share their samplers' units, so that the
// state the bins pass binds stays bound for the render pass.
constexpr GLuint kBinUnit = 6;

}  // namespace

const ffgl::RenderTarget* DebrisStage::prepare(const Frame& frame) {
    const std::optional<int> row = resolveDebrisMaterial(frame.parameters.material, frame.config.defaultMaterial);
    // The negated comparison also rejects a NaN debris amount. A material of "None" or a debris
    // amount at or below 0.001 turns the layer off for this frame.
    if (!row || !(frame.parameters.debris > 0.001f)) return nullptr;
    if (!prepareResources(frame.scaledWidth, frame.scaledHeight)) return nullptr;
    // The piece state and picture follow the scaled size, while the bin grid follows the host
    // viewport, because the bins cover output pixels.
    if (!prepareBins(frame.hostViewport.width, frame.hostViewport.height)) return nullptr;
    row_ = *row;
    return pictureSlot_.target();
}

bool DebrisStage::prepareResources(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (!ensurePrograms()) return false;
    if (!AcquireSceneTarget(pictureSlot_, width, height)) return false;
    // If the state exists and the size is unchanged, there is nothing to do. If the state exists
    // but the size changed, the code skips allocation and only records the new size.
    if (state_.ready() && width == storedWidth_ && height == storedHeight_) return true;
    if (!state_.ready()) {
        // Every piece starts dead: the new textures start cleared.
        bool created = true;
        // Each layer below kAtlasLayer holds one RGBA32F texel per piece (kPieces x 1). The loop
        // stops at the first failed allocation.
        for (int layer = 0; layer < kAtlasLayer && created; ++layer)
            created = state_.allocateLayer(layer, kPieces, 1, GL_RGBA32F);
        if (!created || !state_.allocateLayer(kAtlasLayer, kAtlasWidth, kAtlasHeight, GL_RGBA8)) {
            state_.release();  // the next frame with debris tries again
            return false;
        }
    }
    // A new output size changes only the picture: the pieces carry on.
    storedWidth_ = width;
    storedHeight_ = height;
    return true;
}

bool DebrisStage::prepareBins(int outputWidth, int outputHeight) {
    if (outputWidth <= 0 || outputHeight <= 0) return false;
    if (binTarget_.ready() && outputWidth == binnedWidth_ && outputHeight == binnedHeight_) return true;
    // The recorded size is zeroed before create, so a failed create leaves no size behind that
    // could match on the next frame.
    binnedWidth_ = binnedHeight_ = 0;
    // The tile count is rounded up. For example, 1920 x 1080 gives 120 x 68 tiles, since 1080 / 16
    // = 67.5, so the last tile row reaches past the top edge.
    const int tilesX = (outputWidth + kBinTilePixels - 1) / kBinTilePixels;
    const int tilesY = (outputHeight + kBinTilePixels - 1) / kBinTilePixels;
    if (!binTarget_.create(tilesX, tilesY, GL_RGBA32F)) return false;  // the next frame tries again
    // Every frame writes every tile before the render pass reads it; cleared
    // all the same, like every target, so nothing ever reads undefined memory.
    binTarget_.clear();
    binnedWidth_ = outputWidth;
    binnedHeight_ = outputHeight;
    return true;
}

bool DebrisStage::ensurePrograms() {
    if (simulationProgram_.ready() && atlasProgram_.ready() && binsProgram_.ready() && renderProgram_.ready())
        return true;
    // After a compile failure, this flag stops the code from recompiling every frame until
    // release() clears it.
    if (programsFailed_) return false;
    const bool compiled =
        compileFieldProgram(simulationProgram_, glsl::simulation, "debris simulation",
                            {"fxTex", "s0Tex", "s1Tex", "s2Tex", "physTex", "fieldTex", "motionTex", "s3Tex"}) &&
        compileFieldProgram(atlasProgram_, glsl::atlas, "debris atlas", {"fxTex", "prevAtlas", "s0Tex", "s2Tex"}) &&
        compileFieldProgram(binsProgram_, sharedViewPassText("bins").c_str(), "debris bins",
                            {"fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex", "binTex"}) &&
        compileFieldProgram(renderProgram_, sharedViewPassText("render").c_str(), "debris render",
                            {"fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex", "binTex"});
    if (!compiled) {
        // The layer stays off until GL release.
        simulationProgram_.release();
        atlasProgram_.release();
        binsProgram_.release();
        renderProgram_.release();
        programsFailed_ = true;
        return false;
    }
    // Uniform locations are looked up once here, after all four programs have compiled.
    for (int i = 0; i < kSimulationUniforms; ++i) simulation_[i] = simulationProgram_.uniform(kSimulationUniformNames[i]);
    atlasAspect_ = atlasProgram_.uniform("aspect");
    for (int i = 0; i < kBinsUniforms; ++i) bins_[i] = binsProgram_.uniform(kBinsUniformNames[i]);
    for (int i = 0; i < kRenderUniforms; ++i) render_[i] = renderProgram_.uniform(kRenderUniformNames[i]);
    return true;
}

void DebrisStage::release() {
    simulationProgram_.release();
    atlasProgram_.release();
    binsProgram_.release();
    renderProgram_.release();
    // Clearing the flag lets the next prepare try compiling again.
    programsFailed_ = false;
    ReleaseSceneTarget(pictureSlot_);
    state_.release();
    storedWidth_ = storedHeight_ = 0;
    binTarget_.release();
    binnedWidth_ = binnedHeight_ = 0;
}

void DebrisStage::run(const Frame& frame, const DebrisFields& fields, float frameDt, PassRunner& passes) {
    const ffgl::RenderTarget* picture = pictureSlot_.target();
    if (!picture) return;
    // A target under one pixel high would divide by zero, so the aspect falls back to roughly
    // 16:9.
    const float aspect = picture->height() < 1
                             ? 1.7778f
                             : static_cast<float>(picture->width()) / static_cast<float>(picture->height());
    // The counter is incremented before simulate, so the first frame with debris seeds with n = 1:
    // 1 x 0.61803 + 1 = 1.61803. Only frames that reach this point are counted.
    ++frameCount_;
    // The clock stays within [0, 4096) and reaches the render pass as ptime.
    clock_ = advanceDebrisClock(clock_, frameDt);

    simulate(frame, fields, frameDt, aspect, passes);

    // The atlas pass reads next(0) and next(2), which the simulation has just written, and uses
    // the newest atlas as its previous one. It must therefore run before advance; after advance,
    // those layers would be the wrong ones.
    passes.run({"debris atlas",
                atlasProgram_,
                {{0, picture->texture()},
                 {1, state_.newest(kAtlasLayer).texture()},
                 {2, state_.next(0).texture()},
                 {3, state_.next(2).texture()}},
                PassTarget::into(state_.next(kAtlasLayer)),
                {{atlasAspect_, aspect}}});
    // After this call, newest() returns what the simulation and atlas wrote this frame, and the
    // bins and render passes read that.
    state_.advance();

    // row_ was set by prepare on this frame, so all passes use the same material row.
    const DebrisMaterial& m = kDebrisMaterials[row_];
    const auto& b = bins_;
    // The bins pass binds only units 2 to 5, the fresh state layers. The tiles uniform passes the
    // grid size in tiles, taken from binTarget_.
    passes.run({"debris bins",
                binsProgram_,
                {{2, state_.newest(0).texture()},
                 {3, state_.newest(1).texture()},
                 {4, state_.newest(2).texture()},
                 {5, state_.newest(3).texture()}},
                PassTarget::into(binTarget_),
                {{b[kBinsTiles], static_cast<float>(binTarget_.width()), static_cast<float>(binTarget_.height())},
                 {b[kBinsAspect], aspect},
                 {b[kBinsLastDt], frameDt},
                 {b[kBinsStretch], m.mStretch},
                 {b[kBinsExpand], m.mExpand},
                 {b[kBinsFlutA], m.mFlutA}}});

    const auto& u = render_;
    // The render pass binds the same state textures on the same units 2 to 5. It adds the picture,
    // the atlas and the bin grid on kBinUnit, then draws straight into the host framebuffer.
    passes.run({"debris render",
                renderProgram_,
                {{0, picture->texture()},
                 {1, state_.newest(kAtlasLayer).texture()},
                 {2, state_.newest(0).texture()},
                 {3, state_.newest(1).texture()},
                 {4, state_.newest(2).texture()},
                 {5, state_.newest(3).texture()},
                 {kBinUnit, binTarget_.texture()}},
                PassTarget::hostFramebuffer(),
                {{u[kRenderAspect], aspect},
                 {u[kPtime], clock_},
                 {u[kRenderLife], m.mLife},
                 {u[kLastDt], frameDt},
                 {u[kStretch], m.mStretch},
                 {u[kExpand], m.mExpand},
                 {u[kTwinkle], m.mTwinkle},
                 {u[kAdditive], m.mAdditive},
                 {u[kQuant], m.mQuant},
                 {u[kFlutA], m.mFlutA},
                 {u[kFlutW], m.mFlutW},
                 {u[kShape], static_cast<int>(m.mShape)}}});
}

// Four stages of one update: every stage reads the same current state and
// keeps one quarter of the new one.
void DebrisStage::simulate(const Frame& frame, const DebrisFields& fields, float frameDt, float aspect,
                           PassRunner& passes) {
    const DebrisMaterial& m = kDebrisMaterials[row_];
    const FrameParameters& p = frame.parameters;
    const float seed = debrisSeed(frameCount_);
    // The motion field is bound on unit 6 in every case; useMotion alone tells the program whether
    // to use it.
    const float useMotion = frame.config.motionFieldEnabled ? 1.0f : 0.0f;
    const auto& u = simulation_;
    // Every stage binds the same newest layers, so no stage sees another stage's output from this
    // frame. Stage k writes next(k).
    for (int stage = 0; stage < 4; ++stage) {
        // mCollide receives the collide parameter times the row's strength, so a zero in either
        // turns collisions off. mFloor receives the ground parameter directly.
        passes.run({"debris simulation",
                    simulationProgram_,
                    {{0, pictureSlot_.target()->texture()},
                     {1, state_.newest(0).texture()},
                     {2, state_.newest(1).texture()},
                     {3, state_.newest(2).texture()},
                     {4, fields.physicsField},
                     {5, fields.maskField},
                     {6, fields.motionField},
                     {7, state_.newest(3).texture()}},
                    PassTarget::into(state_.next(stage)),
                    {{u[kDt], frameDt},
                     {u[kAmount], p.debris},
                     {u[kInertia], p.inertia},
                     {u[kSeed], seed},
                     {u[kStage], static_cast<float>(stage)},
                     {u[kAspect], aspect},
                     {u[kUseMotion], useMotion},
                     {u[kG], m.mG},
                     {u[kTau], m.mTau},
                     {u[kInherit], m.mInherit},
                     {u[kPop], m.mPop},
                     {u[kSpin], m.mSpin},
                     {u[kLife], m.mLife},
                     {u[kSizeMin], m.mSizeMin},
                     {u[kSizeMax], m.mSizeMax},
                     {u[kSpawn], m.mSpawn},
                     {u[kDrip], m.mDrip},
                     {u[kTurb], m.mTurb},
                     {u[kSizeBy], m.mSizeBy},
                     {u[kRest], m.mRest},
                     {u[kFric], m.mFric},
                     {u[kCollide], debrisCollision(p.collide, m)},
                     {u[kFloor], p.ground}}});
    }
}

}  // namespace orin
