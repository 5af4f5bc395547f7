// The bins pass on a real context: for a scene of pieces of every kind, the
// set it lists for each output tile is read back and checked against the
// render pass's own per-pixel tests worked out on the CPU. A piece that
// touches any pixel of a tile, or shades the floor band in it, must be
// listed (else the render pass would lose it); a dead piece, and a piece
// whose reach stays well away from a tile it cannot shade, must not be (else
// nothing is saved).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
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
    const Pixels<float> words = gputest::readFloats(bins);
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

}  // namespace
}  // namespace orin::debristest
