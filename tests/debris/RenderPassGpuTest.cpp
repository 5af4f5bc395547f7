// The render pass on a real context, driven with hand-made state, picture
// and atlas: with nothing alive it shows the picture; depth decides in front
// or behind; every material's shape draws valid premultiplied colour where
// its piece is and matches the CPU reference over a busy scene; "Digital"
// squares blink for whole fifteenths of a second; the floor shadow is cast
// by living pieces near the floor, in the bottom 8 % only.
//
// The CPU reference walks every piece to the end, without the shader's
// early outs, so agreeing with it also shows that those drop nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "DebrisPassFixture.h"

namespace orin::debristest {
namespace {

constexpr float kDt = 1.f / 60.f;

// Output pixel centre in uv.
double centreU(int x, int width) { return (x + 0.5) / width; }

// Pixels that are not valid premultiplied colour (0 <= rgb <= a <= 1).
std::vector<std::string> invalidPremultiplied(const Pixels<float>& out) {
    std::vector<std::string> bad;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const auto c = out.at(x, y);
            bool ok = c[3] >= 0.f && c[3] <= 1.f;
            for (int k = 0; k < 3; ++k) ok = ok && c[k] >= 0.f && c[k] <= c[3];
            if (!ok && bad.size() < 8)
                bad.push_back("(" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(c[0]) + " " +
                              std::to_string(c[1]) + " " + std::to_string(c[2]) + " " + std::to_string(c[3]));
        }
    return bad;
}

// A smooth premultiplied picture, transparent on the left, opaque on the
// right, coloured throughout.
Texture8 smoothPicture(int width, int height) {
    return paintTexture(width, height, [](double u, double v) {
        return Colour{0.2 + 0.6 * u, 0.8 - 0.5 * v, 0.5 + 0.4 * std::sin(5.0 * u + 3.0 * v),
                      std::clamp(1.6 * u - 0.3 + 0.2 * std::sin(6.0 * v), 0.0, 1.0)};
    });
}

Texture8 transparentPicture() { return paintTexture(16, 16, [](double, double) { return Colour{0, 0, 0, 0}; }); }

// Each tile a smooth colour of its own. Tiles 0, 5, 10 ... are transparent,
// so the shapes that take a straight colour fall back on their default;
// in the others alpha falls off towards the tile's left edge.
Texture8 smoothAtlas() {
    return paintTexture(kAtlasWidth, kAtlasHeight, [](double u, double v) {
        const int tx = int(u * 12), ty = int(v * 8), i = ty * 12 + tx;
        const double s = u * 12 - tx, t = v * 8 - ty;
        if (i % 5 == 0) return Colour{0, 0, 0, 0};
        return Colour{0.3 + 0.6 * (tx / 11.0) + 0.1 * s, 0.2 + 0.6 * (ty / 7.0) + 0.15 * t,
                      0.5 + 0.4 * std::sin(i * 1.3) * (0.5 + 0.5 * s), 0.45 + 0.55 * std::sqrt(s)};
    });
}

// Compares a readback with the CPU reference at every pixel whose reference
// is not fragile. Tolerance 1e-3: the GPU's float arithmetic and its own
// sin, exp and pow against double precision, magnified by the steepest
// terms (the glints' 40th and 50th powers, the midrib's exp(-90 x^2)), stay
// near 1e-4 on llvmpipe; a wrong term or a dropped contribution is far
// larger.
struct Comparison {
    std::vector<std::string> mismatches;
    int compared = 0;
    int fragile = 0;
    double maxError = 0.0;
};

Comparison compareWithReference(const Pixels<float>& out, const Pieces& pieces, const RenderUniforms& u,
                                const Texture8& picture, const Texture8& atlas, double tolerance = 1e-3) {
    Comparison r;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const ReferencePixel want =
                renderReference(pieces, u, picture, atlas, centreU(x, out.width), centreU(y, out.height));
            if (want.fragile) {
                ++r.fragile;
                continue;
            }
            ++r.compared;
            const auto got = out.at(x, y);
            double error = 0.0;
            for (int k = 0; k < 4; ++k) error = std::max(error, std::abs(got[k] - want.colour[k]));
            r.maxError = std::max(r.maxError, error);
            if (error > tolerance && r.mismatches.size() < 8) {
                std::string line = "(" + std::to_string(x) + "," + std::to_string(y) + ") got";
                for (int k = 0; k < 4; ++k) line += " " + std::to_string(got[k]);
                line += " want";
                for (int k = 0; k < 4; ++k) line += " " + std::to_string(want.colour[k]);
                r.mismatches.push_back(line);
            }
        }
    return r;
}

// The first piece index from `from` on whose square is (or is not) blinked
// out in the slot of ptime, with the hash well clear of the threshold and of
// its wrap, so that float rounding on the GPU cannot decide otherwise.
int squareIndex(float ptime, bool blinkedOut, int from = 0) {
    const float slot = std::floor(ptime * 15.f);
    for (int i = from; i < kPieces; ++i) {
        const float h = h21(float(i), slot);
        if (blinkedOut ? (h > 0.01f && h < 0.16f) : (h > 0.2f && h < 0.99f)) return i;
    }
    ADD_FAILURE() << "no piece with that hash";
    return 0;
}

// ---------------------------------------------------------------------------

struct OutputSize {
    const char* name;
    int width, height;
};

class NoLivingPieceTest : public DebrisPassTest, public ::testing::WithParamInterface<OutputSize> {};

TEST_P(NoLivingPieceTest, OutputIsThePictureAtUvClampedToValidPremultiplied) {
    // 48 x 27; red and green run above alpha over some of it, which the
    // pass must clamp.
    Texture8 picturePixels;
    picturePixels.width = 48;
    picturePixels.height = 27;
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 48; ++x) {
            const int a = std::min(255, 20 + x * 5);
            picturePixels.bytes.push_back(std::uint8_t(std::min(255, 90 + 3 * y)));
            picturePixels.bytes.push_back(std::uint8_t(std::min(a, 40 + 4 * x)));
            picturePixels.bytes.push_back(std::uint8_t(std::min(255, 60 + 2 * x + 2 * y)));
            picturePixels.bytes.push_back(std::uint8_t(a));
        }
    setPicture(picturePixels);
    setAtlas(smoothAtlas());
    // Dead pieces everywhere, big, in front and near the floor: alive they
    // would cover the frame and shade its floor.
    Pieces pieces = noPieces();
    for (int i = 0; i < kPieces; ++i) {
        Piece& p = pieces[std::size_t(i)];
        p = livingPiece((i % 12) / 11.f, (i / 12) / 7.f * 0.6f + 0.04f, 0.15f, i % 3 == 0 ? -0.5f : 0.f);
        p.s3[0] = -0.4f;
    }
    setPieces(pieces);

    const OutputSize& size = GetParam();
    for (const Material& m : {material("Fragment"), material("Digital"), material("Light")}) {
        SCOPED_TRACE(m.name);
        const RenderUniforms u{48.f / 27.f, 1.3f, kDt, m};
        const Pixels<float> out = runRenderPass(u, size.width, size.height);
        // Within 1.5 steps of 8 bits: llvmpipe filters 8-bit textures in
        // 8-bit fixed point.
        EXPECT_EQ(orin::testing::mismatches(out,
                                      [&](int x, int y) {
                                          const Colour c = picturePixels.linear(centreU(x, size.width),
                                                                                centreU(y, size.height));
                                          return std::array<double, 4>{std::min(c[0], c[3]), std::min(c[1], c[3]),
                                                                       std::min(c[2], c[3]), c[3]};
                                      },
                                      1.5 / 255),
                  std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(OutputSizes, NoLivingPieceTest,
                         ::testing::Values(OutputSize{"SameAsThePicture", 48, 27}, OutputSize{"Larger", 77, 40},
                                           OutputSize{"Smaller", 31, 17}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

struct DepthCase {
    const char* name;
    const char* material;
    float z;
    bool inFront;
};

class DepthTest : public DebrisPassTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthTest, OnlyPiecesNearerThanFiveHundredthsDrawOverAnOpaquePicture) {
    const DepthCase& c = GetParam();
    // Transparent left half, opaque blue right half; the piece sits on the
    // border, big enough to cover both sides.
    const Texture8 picturePixels = paintTexture(32, 18, [](double u, double) {
        return u < 0.5 ? Colour{0, 0, 0, 0} : Colour{0.1, 0.2, 0.9, 1};
    });
    setPicture(picturePixels);
    // Warm, opaque tiles.
    setAtlas(paintTexture(kAtlasWidth, kAtlasHeight, [](double, double) { return Colour{0.95, 0.5, 0.1, 1}; }));
    const RenderUniforms u{32.f / 18.f, 0.4f, kDt, material(c.material)};
    constexpr int kW = 64, kH = 36;

    Pieces pieces = noPieces();
    pieces[7] = livingPiece(0.5f, 0.5f, 0.15f);
    pieces[7].s3[0] = c.z;
    pieces[7].s1[0] = 0.f;
    setPieces(pieces);
    const Pixels<float> plain = runRenderPass(u, kW, kH);
    pieces[7].s1[0] = 1.f;
    setPieces(pieces);
    const Pixels<float> out = runRenderPass(u, kW, kH);

    double changeOverOpaque = 0.0, alphaOverTransparent = 0.0;
    std::vector<std::string> changedBehind;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double pictureAlpha = picturePixels.linear(centreU(x, kW), centreU(y, kH))[3];
            const auto got = out.at(x, y), was = plain.at(x, y);
            if (pictureAlpha == 0.0) alphaOverTransparent = std::max<double>(alphaOverTransparent, got[3]);
            if (pictureAlpha < 1.0) continue;
            for (int k = 0; k < 4; ++k)
                changeOverOpaque = std::max<double>(changeOverOpaque, std::abs(got[k] - was[k]));
            if (!c.inFront && got != was && changedBehind.size() < 8)
                changedBehind.push_back("(" + std::to_string(x) + "," + std::to_string(y) + ")");
        }
    EXPECT_GT(alphaOverTransparent, 0.1) << "the piece shows where the picture is transparent";
    if (c.inFront) {
        EXPECT_GT(changeOverOpaque, 0.2) << "a piece in front covers the opaque picture";
    } else {
        EXPECT_EQ(changedBehind, std::vector<std::string>{}) << "a piece behind changed the opaque picture";
    }
    EXPECT_EQ(invalidPremultiplied(out), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Depths, DepthTest,
                         ::testing::Values(DepthCase{"GrainWellInFront", "SandDust", -0.3f, true},
                                           DepthCase{"GrainJustInFront", "SandDust", -0.06f, true},
                                           DepthCase{"GrainAtTheLimit", "SandDust", -0.05f, false},
                                           DepthCase{"GrainAtTheBody", "SandDust", 0.f, false},
                                           DepthCase{"GrainFar", "SandDust", 0.8f, false},
                                           DepthCase{"GlowInFront", "Light", -0.3f, true},
                                           DepthCase{"GlowJustBehind", "Light", -0.04f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

class MaterialTest : public DebrisPassTest, public ::testing::WithParamInterface<Material> {};

TEST_P(MaterialTest, LonePieceDrawsValidColourWithinItsReachOnly) {
    const Material& m = GetParam();
    setPicture(transparentPicture(), Format::Floats);
    setAtlas(smoothAtlas(), Format::Floats);
    const RenderUniforms u{1.f, 1.1f, kDt, m};
    const int index = squareIndex(u.ptime, false, 1);  // no blinking here; tile 0 is transparent
    Pieces pieces = noPieces();
    Piece& p = pieces[std::size_t(index)];
    p = livingPiece(0.515f, 0.565f, 0.1f, 0.9f);  // off the square's snap grid lines
    p.s0[2] = 0.15f;  // moving slowly right and down
    p.s0[3] = -0.1f;
    p.s1[2] = 0.4f;  // turned
    p.s2[1] = 31.7f;
    p.s3[2] = 0.5f;  // tilted
    setPieces(pieces);
    constexpr int kSize = 64;
    const Pixels<float> out = runRenderPass(u, kSize, kSize);

    EXPECT_EQ(invalidPremultiplied(out), std::vector<std::string>{});
    const Reach reach = reachOf(p, u);
    double alphaWithin = 0.0;
    std::vector<std::string> outside;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double dx = centreU(x, kSize) - reach.centreX, dy = centreU(y, kSize) - reach.centreY;
            const double distance = std::sqrt(dx * dx + dy * dy);
            const auto got = out.at(x, y);
            if (distance <= reach.radius) alphaWithin = std::max<double>(alphaWithin, got[3]);
            if (distance > reach.radius + 1.5 / kSize && got != std::array<float, 4>{} && outside.size() < 8)
                outside.push_back("(" + std::to_string(x) + "," + std::to_string(y) + ")");
        }
    EXPECT_GT(alphaWithin, 0.1) << "the piece draws";
    EXPECT_EQ(outside, std::vector<std::string>{}) << "drawn beyond the piece's reach";

    const Comparison r = compareWithReference(out, pieces, u, transparentPicture(), smoothAtlas());
    EXPECT_EQ(r.mismatches, std::vector<std::string>{}) << "largest difference " << r.maxError;
    EXPECT_LT(r.fragile, kSize * kSize / 20);
}

// A busy scene: 96 pieces with deterministic pseudo-random state, some
// dead, some in their last blur, some in front, some far, some near the
// floor, moving every way, over a picture with transparent and opaque parts.
Pieces busyScene(std::uint32_t seed) {
    std::uint32_t s = seed;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / 16777216.f;
    };
    auto in = [&next](float a, float b) { return a + (b - a) * next(); };
    Pieces pieces{};
    for (int i = 0; i < kPieces; ++i) {
        Piece& p = pieces[std::size_t(i)];
        const bool nearFloor = i % 5 == 1;
        const bool still = i % 6 == 2;
        p.s0 = {in(-0.15f, 1.15f), nearFloor ? in(0.03f, 0.2f) : in(0.f, 1.1f), still ? 0.f : in(-1.2f, 1.2f),
                still ? 0.f : in(-1.5f, 1.f)};
        float life = in(0.02f, 1.f);
        if (i % 7 == 0) life = 0.f;
        if (i % 13 == 4) life = -0.2f;
        if (i == 50) life = 0.0005f;  // draws, but casts no shadow
        p.s1 = {life, 0.f, in(0.f, 6.3f), in(-3.f, 3.f)};
        p.s2 = {in(0.04f, 0.12f), in(0.f, 97.f), 0.f, 1.f};
        p.s3 = {in(-0.8f, 1.5f), 0.f, in(0.f, 6.3f), 0.f};
    }
    return pieces;
}

TEST_P(MaterialTest, BusySceneMatchesTheCpuReference) {
    const Material& m = GetParam();
    const Texture8 picturePixels = smoothPicture(64, 36);
    const Texture8 atlasPixels = smoothAtlas();
    setPicture(picturePixels, Format::Floats);
    setAtlas(atlasPixels, Format::Floats);
    const Pieces pieces = busyScene(12345u);
    setPieces(pieces);
    const RenderUniforms u{64.f / 36.f, 2.37f, kDt, m};
    constexpr int kW = 112, kH = 63;  // not the picture's size: filtered lookups
    const Pixels<float> out = runRenderPass(u, kW, kH);

    EXPECT_EQ(invalidPremultiplied(out), std::vector<std::string>{});
    const Comparison r = compareWithReference(out, pieces, u, picturePixels, atlasPixels);
    EXPECT_EQ(r.mismatches, std::vector<std::string>{}) << "largest difference " << r.maxError;
    EXPECT_LT(r.fragile, kW * kH / 6) << "too few pixels compared";

    // The scene is busy: the pieces change much of the picture.
    int changed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Colour c = picturePixels.linear(centreU(x, kW), centreU(y, kH));
            const auto got = out.at(x, y);
            double d = 0.0;
            for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(got[k] - c[k]));
            if (d > 0.02) ++changed;
        }
    EXPECT_GT(changed, kW * kH / 10);
}

INSTANTIATE_TEST_SUITE_P(Rows, MaterialTest, ::testing::ValuesIn(materials()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST_F(DebrisPassTest, DigitalSquaresBlinkOutForWholeFifteenthsOfASecond) {
    setPicture(transparentPicture());
    setAtlas(paintTexture(kAtlasWidth, kAtlasHeight, [](double u, double) { return Colour{u, 0.6, 0.3, 1}; }));
    const Material& digital = material("Digital");

    // A slot in which piece a is out and piece b is in, and a later one in
    // which a is back.
    const int a = 10, b = 20;
    int slot = -1, backSlot = -1;
    for (int k = 1; k < 400 && (slot < 0 || backSlot < 0); ++k) {
        const float ha = h21(float(a), float(k)), hb = h21(float(b), float(k));
        if (slot < 0 && ha > 0.01f && ha < 0.16f && hb > 0.2f && hb < 0.99f) slot = k;
        if (slot >= 0 && k > slot && backSlot < 0 && ha > 0.2f && ha < 0.99f) backSlot = k;
    }
    ASSERT_GE(slot, 0);
    ASSERT_GE(backSlot, 0);

    Pieces pieces = noPieces();
    pieces[a] = livingPiece(0.3f, 0.6f, 0.08f);
    pieces[b] = livingPiece(0.7f, 0.6f, 0.08f);
    Pieces withoutA = pieces;
    withoutA[a].s1[0] = 0.f;
    constexpr int kSize = 48;
    auto centreAlpha = [](const Pixels<float>& out, float x, float y) {
        return out.at(int(x * kSize), int(y * kSize))[3];
    };

    for (const float within : {0.05f, 0.5f, 0.95f}) {
        const float ptime = (float(slot) + within) / 15.f;
        ASSERT_EQ(std::floor(ptime * 15.f), float(slot));
        SCOPED_TRACE("ptime " + std::to_string(ptime));
        const RenderUniforms u{1.f, ptime, kDt, digital};
        setPieces(withoutA);
        const Pixels<float> reference = runRenderPass(u, kSize, kSize);
        setPieces(pieces);
        const Pixels<float> out = runRenderPass(u, kSize, kSize);
        EXPECT_EQ(orin::testing::mismatches(out, [&](int x, int y) { return reference.at(x, y); }, 0.0),
                  std::vector<std::string>{})
            << "piece a is absent from every pixel";
        EXPECT_GT(centreAlpha(out, 0.7f, 0.6f), 0.9f) << "piece b is there";
    }
    const RenderUniforms later{1.f, (float(backSlot) + 0.5f) / 15.f, kDt, digital};
    setPieces(pieces);
    const Pixels<float> out = runRenderPass(later, kSize, kSize);
    EXPECT_GT(centreAlpha(out, 0.3f, 0.6f), 0.9f) << "piece a is back in slot " << backSlot;
}

// ---------------------------------------------------------------------------

struct ShadowPiece {
    float x, y, size, life;
};

struct ShadowCase {
    const char* name;
    const char* material;
    std::vector<ShadowPiece> pieces;
    bool shadow;  // some shadow is expected
};

class FloorShadowTest : public DebrisPassTest, public ::testing::WithParamInterface<ShadowCase> {};

TEST_P(FloorShadowTest, LivingPiecesNearTheFloorShadeTheBottomEightPercentOnly) {
    const ShadowCase& c = GetParam();
    setPicture(transparentPicture());
    setAtlas(smoothAtlas());
    const Material& m = material(c.material);
    const float ptime = 0.7f;
    const RenderUniforms u{1.f, ptime, kDt, m};
    const bool squares = m.mShape == 8;
    // For squares, pieces that are blinked out now: they still cast their
    // shadow, since the shadow comes before the blink.
    Pieces pieces = noPieces();
    std::vector<int> indices;
    int from = 3;
    for (const ShadowPiece& s : c.pieces) {
        const int i = squares ? squareIndex(ptime, true, from) : from;
        from = i + 1 + 40;
        indices.push_back(i);
        pieces[std::size_t(i)] = livingPiece(s.x, s.y, s.size, s.life);
    }
    setPieces(pieces);
    constexpr int kSize = 100;  // rows 0..7 are the bottom 8 %
    const Pixels<float> out = runRenderPass(u, kSize, kSize);

    // Checked: pixels beyond the reach of every piece that draws, where the
    // output is the black shadow on the transparent picture. Within 1e-5:
    // the GPU's exp against double precision.
    std::vector<std::string> wrong;
    double strongest = 0.0, strongestUnbandedAbove = 0.0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double uvx = centreU(x, kSize), uvy = centreU(y, kSize);
            bool reached = false;
            for (int i : indices) {
                const Piece& p = pieces[std::size_t(i)];
                if (p.s1[0] <= 0.f || squares) continue;
                const Reach r = reachOf(p, u);
                reached = reached || std::hypot(uvx - r.centreX, uvy - r.centreY) <= r.radius + 2.0 / kSize;
            }
            if (reached) continue;
            const double shadow = floorShadowReference(pieces, u, uvx, uvy);
            strongest = std::max(strongest, shadow);
            if (uvy >= 0.08)
                strongestUnbandedAbove =
                    std::max(strongestUnbandedAbove, floorShadowReference(pieces, u, uvx, uvy, false));
            const auto got = out.at(x, y);
            const bool ok = got[0] == 0.f && got[1] == 0.f && got[2] == 0.f && std::abs(got[3] - shadow) <= 1e-5;
            if (!ok && wrong.size() < 8)
                wrong.push_back("(" + std::to_string(x) + "," + std::to_string(y) + ") alpha " +
                                std::to_string(got[3]) + " want " + std::to_string(shadow));
        }
    EXPECT_EQ(wrong, std::vector<std::string>{});
    if (c.shadow) {
        EXPECT_GT(strongest, 0.02) << "no shadow where one is cast";
        EXPECT_GT(strongestUnbandedAbove, 0.005) << "the case does not reach above the band";
    } else {
        EXPECT_EQ(strongest, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloorShadowTest,
    ::testing::Values(ShadowCase{"LivingPieceNearTheFloor", "Fragment", {{0.5f, 0.08f, 0.16f, 0.8f}}, true},
                      ShadowCase{"LifeBelowAThousandth", "Fragment", {{0.5f, 0.08f, 0.16f, 0.0005f}}, false},
                      ShadowCase{"DeadPiece", "Fragment", {{0.5f, 0.08f, 0.16f, 0.f}}, false},
                      ShadowCase{"HigherThanTheFloorZone", "Fragment", {{0.5f, 0.235f, 0.16f, 0.8f}}, false},
                      ShadowCase{"TwoPiecesShadeAsTheDarker",
                                 "Fragment",
                                 {{0.35f, 0.06f, 0.16f, 0.8f}, {0.62f, 0.1f, 0.18f, 0.9f}},
                                 true},
                      ShadowCase{"BlinkedOutSquareKeepsItsShadow", "Digital", {{0.5f, 0.08f, 0.16f, 0.8f}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orin::debristest
