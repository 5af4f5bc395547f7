// The bins pass on a real context: for a scene of pieces of every kind, the
// set it lists for each output tile is read back and checked against the
// render pass's own per-pixel tests worked out on the CPU. A piece that
// touches any pixel of a tile, or shades the floor band in it, must be
// listed (else the render pass would lose it); a dead piece, and a piece
// whose reach stays well away from a tile it cannot shade, must not be (else
// nothing is saved).
//
// And exactly: over every material, odd output sizes and busy scenes of tiny
// pieces, the render pass reading the bins pass's lists draws the same
// picture, bit for bit, as the render pass walking every piece at every
// pixel. Tiny pieces on and around tile borders are where a list that is a
// hair too short would lose a pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "DebrisPassFixture.h"

namespace orin::debristest {
namespace {

// Pieces spread over and beyond the frame: every size, depth and speed the
// simulation makes, some dead, some near the floor, one alive too briefly to
// cast a shadow.
Pieces scatteredPieces(std::uint32_t seed) {
    std::uint32_t s = seed;
    auto in = [&s](float a, float b) {
        s = s * 1664525u + 1013904223u;
        return a + (b - a) * (float(s >> 8) / 16777216.f);
    };
    Pieces pieces{};
    for (int i = 0; i < kPieces; ++i) {
        Piece& p = pieces[std::size_t(i)];
        const bool nearFloor = i % 6 == 1;
        p.s0 = {in(-0.1f, 1.1f), nearFloor ? in(0.0f, 0.25f) : in(0.f, 1.1f), in(-1.5f, 1.5f), in(-1.5f, 1.f)};
        float life = in(0.02f, 1.f);
        if (i % 7 == 0) life = 0.f;
        if (i % 11 == 3) life = -0.5f;
        if (i == 13) life = 0.0005f;  // draws, but casts no shadow
        p.s1 = {life, 0.f, in(0.f, 6.3f), 0.f};
        p.s2 = {in(0.005f, 0.08f), in(0.f, 97.f), 1.f, 1.f};
        p.s3 = {in(-1.2f, 1.5f), 0.f, in(0.f, 6.3f), 0.f};
    }
    return pieces;
}

bool listed(const std::array<float, 4>& words, int piece) {
    const auto word = std::uint32_t(words[std::size_t(piece / 24)]);
    return (word >> (piece % 24)) & 1u;
}

struct BinsCase {
    const char* name;
    const char* material;  // its stretch, growth and flutter widen the reach
    int width, height;     // of the output
    float aspect;          // of the effect picture
};

class BinsPassTest : public DebrisPassTest, public ::testing::WithParamInterface<BinsCase> {};

TEST_P(BinsPassTest, ListsEveryPieceThatCanTouchATileAndLeavesTheRestOut) {
    const BinsCase& c = GetParam();
    const Pieces pieces = scatteredPieces(777u);
    setPieces(pieces);
    const RenderUniforms u{c.aspect, 3.1f, 1.f / 60.f, material(c.material)};
    ffgl::RenderTarget bins;
    runBinsPass(u, c.width, c.height, bins);
    const Pixels<float> words = orin::testing::readFloats(bins);
    bins.release();
    const int tilesX = (c.width + 15) / 16, tilesY = (c.height + 15) / 16;
    ASSERT_EQ(words.width, tilesX);
    ASSERT_EQ(words.height, tilesY);

    std::vector<std::string> lost, needless;
    int listings = 0;
    for (int ty = 0; ty < tilesY; ++ty)
        for (int tx = 0; tx < tilesX; ++tx) {
            const auto w = words.at(tx, ty);
            for (int i = 0; i < kPieces; ++i) {
                const Piece& p = pieces[std::size_t(i)];
                const bool isListed = listed(w, i);
                listings += isListed;
                const std::string where = "piece " + std::to_string(i) + " tile (" + std::to_string(tx) + ", " +
                                          std::to_string(ty) + ")";
                if (p.s1[0] <= 0.f) {
                    if (isListed) needless.push_back(where + ", dead");
                    continue;
                }
                const bool castsShadow = p.s0[1] - 0.03f < 0.2f && p.s1[0] >= 0.001f;
                const Reach r = reachOf(p, u);
                // Every pixel whose centre falls into the tile as the render
                // pass finds it (uv times the tile count, rounded down).
                bool touches = false, shades = false;
                double nearest = 1e9;
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x) {
                        const double uvx = (x + 0.5) / c.width, uvy = (y + 0.5) / c.height;
                        if (int(uvx * tilesX) != tx || int(uvy * tilesY) != ty) continue;
                        const double d = std::hypot(uvx * c.aspect - r.centreX, uvy - r.centreY);
                        nearest = std::min(nearest, d);
                        touches = touches || d * d <= r.radius * r.radius;
                        shades = shades || (uvy < 0.08 && castsShadow);
                    }
                if ((touches || shades) && !isListed) lost.push_back(where);
                if (!shades && nearest > r.radius + 0.01 && isListed)
                    needless.push_back(where + ", " + std::to_string(nearest - r.radius) + " beyond its reach");
            }
        }
    EXPECT_EQ(lost, std::vector<std::string>{}) << "pieces missing from tiles they touch";
    if (needless.size() > 8) needless.resize(8);
    EXPECT_EQ(needless, std::vector<std::string>{}) << "pieces listed where they cannot draw";
    EXPECT_GT(listings, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BinsPassTest,
    ::testing::Values(BinsCase{"WideSparks", "Sparks", 160, 90, 16.f / 9.f},
                      BinsCase{"OddSizeLeaves", "LeafPaper", 150, 97, 150.f / 97.f},
                      BinsCase{"PortraitGas", "GasFire", 72, 128, 72.f / 128.f},
                      BinsCase{"SquareOutputDigital", "Digital", 96, 96, 1.f}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

struct ListedOutput {
    const char* name;
    int width, height;
};

// A scene, made for the output's tiles across and up and its aspect.
struct ListedScene {
    const char* name;
    Pieces (*make)(int tilesX, int tilesY, float aspect);
};

// A pseudo-random number in [a, b), from a linear congruential sequence.
struct SceneDice {
    std::uint32_t s;
    float in(float a, float b) {
        s = s * 1664525u + 1013904223u;
        return a + (b - a) * (float(s >> 8) / 16777216.f);
    }
};

// The last three pieces sit on the frame's centre, newborn, facing the
// camera at the performer's depth, with phase 0 (so a leaf's flutter has not
// moved it yet), so that even a 1 x 1 output has pieces on its pixel.
void centreLastThree(Pieces& pieces) {
    for (int i = kPieces - 3; i < kPieces; ++i)
        pieces[std::size_t(i)] = livingPiece(0.5f, 0.5f, 0.004f + 0.002f * float(kPieces - i));
}

// 96 living pieces of a few thousandths of a frame height, or less, all over
// the frame and a little beyond, every speed, depth, angle and age; a
// quarter close to the floor; a few in their last blur.
Pieces tinyDust(int, int, float) {
    SceneDice dice{4242u};
    Pieces pieces{};
    for (int i = 0; i < kPieces; ++i) {
        Piece& p = pieces[std::size_t(i)];
        const bool nearFloor = i % 4 == 1;
        const bool still = i % 5 == 2;
        p.s0 = {dice.in(-0.03f, 1.03f), nearFloor ? dice.in(0.f, 0.24f) : dice.in(-0.03f, 1.03f),
                still ? 0.f : dice.in(-1.5f, 1.5f), still ? 0.f : dice.in(-1.5f, 1.f)};
        p.s1 = {i % 9 == 4 ? dice.in(0.0005f, 0.3f) : dice.in(0.3f, 1.f), 0.f, dice.in(0.f, 6.3f), 0.f};
        p.s2 = {dice.in(0.0002f, 0.006f), dice.in(0.f, 97.f), 1.f, 1.f};
        p.s3 = {i % 3 == 0 ? dice.in(-1.2f, -0.06f) : dice.in(-0.05f, 1.5f), 0.f, dice.in(0.f, 6.3f), 0.f};
    }
    centreLastThree(pieces);
    return pieces;
}

// Tiny pieces centred on the corners and edges of the output's tiles, or
// just beside them, at the performer's depth (so exactly there on the
// output), most still, some drifting across the border; those on the bottom
// row of corners close enough to the floor to shade it.
Pieces tinyOnTileEdges(int tilesX, int tilesY, float aspect) {
    SceneDice dice{99u};
    Pieces pieces{};
    for (int i = 0; i < kPieces; ++i) {
        Piece& p = pieces[std::size_t(i)];
        const int tx = i % (tilesX + 1), ty = (i / (tilesX + 1)) % (tilesY + 1);
        float x = float(tx) / float(tilesX), y = float(ty) / float(tilesY);
        const float size = dice.in(0.0003f, 0.004f);
        switch (i % 4) {
        case 1: y += 0.5f / float(tilesY); break;  // the middle of a vertical edge
        case 2: x += 0.5f / float(tilesX); break;  // the middle of a horizontal edge
        case 3:                                    // just beside the corner, by about its own reach
            x += dice.in(-3.f, 3.f) * size / aspect;
            y += dice.in(-3.f, 3.f) * size;
            break;
        default: break;
        }
        const bool drifting = i % 3 == 0;
        p.s0 = {x, y, drifting ? dice.in(-0.4f, 0.4f) : 0.f, drifting ? dice.in(-0.4f, 0.4f) : 0.f};
        p.s1 = {dice.in(0.01f, 1.f), 0.f, dice.in(0.f, 6.3f), 0.f};
        p.s2 = {size, dice.in(0.f, 97.f), 1.f, 1.f};
        p.s3 = {0.f, 0.f, dice.in(0.f, 6.3f), 0.f};
    }
    centreLastThree(pieces);
    return pieces;
}

// The bins test's mixed scene (dead pieces, pieces beyond the frame, every
// size), with the frame's centre taken.
Pieces scatteredWithCentre(int, int, float) {
    Pieces pieces = scatteredPieces(31337u);
    centreLastThree(pieces);
    return pieces;
}

// An RGBA8 picture, as the layer's, transparent on the left and opaque on
// the right; an atlas whose every tile has colour, for the pieces to show.
Texture8 listedPicture() {
    return paintTexture(24, 14, [](double u, double v) {
        return Colour{0.3 + 0.5 * u, 0.7 - 0.4 * v, 0.5 + 0.4 * std::sin(7.0 * u + 2.0 * v),
                      std::clamp(1.5 * u - 0.35, 0.0, 1.0)};
    });
}
Texture8 listedAtlas() {
    return paintTexture(kAtlasWidth, kAtlasHeight, [](double u, double v) {
        return Colour{0.25 + 0.7 * u, 0.2 + 0.7 * v, 0.5 + 0.45 * std::sin(40.0 * u * v), 0.5 + 0.5 * u * v};
    });
}

const ListedOutput kListedOutputs[] = {
    {"1x1", 1, 1}, {"17x5", 17, 5}, {"640x16", 640, 16}, {"5x200", 5, 200}, {"112x63", 112, 63}};
const ListedScene kListedScenes[] = {
    {"TinyDust", tinyDust}, {"TinyOnTileEdges", tinyOnTileEdges}, {"Scattered", scatteredWithCentre}};

using ListedCase = std::tuple<Material, ListedOutput, ListedScene>;

void PrintTo(const ListedCase& c, std::ostream* os) {
    *os << std::get<0>(c).name << " " << std::get<1>(c).name << " " << std::get<2>(c).name;
}

class TileListsTest : public DebrisPassTest, public ::testing::WithParamInterface<ListedCase> {};

TEST_P(TileListsTest, RenderFromTheListsEqualsRenderOverEveryPieceBitForBit) {
    const auto& [m, output, scene] = GetParam();
    const int w = output.width, h = output.height;
    const float aspect = float(w) / float(h);  // the layer's picture has the output's shape
    setPicture(listedPicture());
    setAtlas(listedAtlas());
    setPieces(scene.make((w + 15) / 16, (h + 15) / 16, aspect));
    // A fifteenth of a second in which some "Digital" squares blink out.
    const RenderUniforms u{aspect, 2.37f, 1.f / 30.f, m};

    const Pixels<float> fromLists = runRenderPass(u, w, h);
    const Pixels<float> overEvery = runRenderPass(u, w, h, TileLists::EveryPiece);
    std::vector<std::string> differing;
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto a = fromLists.at(x, y), b = overEvery.at(x, y);
            if (std::memcmp(a.data(), b.data(), sizeof a) == 0) continue;
            if (++count > 8) continue;
            std::string line = "(" + std::to_string(x) + "," + std::to_string(y) + ") lists";
            for (float v : a) line += " " + std::to_string(v);
            line += " every";
            for (float v : b) line += " " + std::to_string(v);
            differing.push_back(line);
        }
    EXPECT_EQ(count, 0) << "pixels that differ";
    EXPECT_EQ(differing, std::vector<std::string>{});

    // Not an empty comparison: the pieces change the picture.
    setPieces(noPieces());
    const Pixels<float> without = runRenderPass(u, w, h);
    EXPECT_NE(std::memcmp(without.values.data(), fromLists.values.data(), without.values.size() * sizeof(float)), 0)
        << "no piece shows";
}

INSTANTIATE_TEST_SUITE_P(MaterialsSizesScenes, TileListsTest,
                         ::testing::Combine(::testing::ValuesIn(materials()), ::testing::ValuesIn(kListedOutputs),
                                            ::testing::ValuesIn(kListedScenes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name + "_" + std::get<2>(info.param).name;
                         });

}  // namespace
}  // namespace orin::debristest
