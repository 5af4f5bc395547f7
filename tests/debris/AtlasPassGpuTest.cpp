// The atlas pass on a real context: the tile of a piece born this frame is
// cut from the effect picture around its birth point (half-side its size,
// square on screen, the picture's edge texels repeating beyond the frame),
// every other tile is copied forward unchanged, and piece i's tile sits in
// column i mod 12, row floor(i / 12) from the bottom.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DebrisPassFixture.h"

namespace orin::debristest {
namespace {

// A picture of a non-square frame (aspect 2) whose colour changes across the
// whole frame, up to its edges, so a tile shows where it was cut and how
// wide, and a repeated edge texel differs from the texels inside.
Texture8 framePicture() {
    return paintTexture(64, 32, [](double u, double v) {
        return Colour{u, v, 0.5 + 0.5 * std::sin(9.0 * u + 4.0 * v), 0.35 + 0.6 * u * v};
    });
}

// The atlas before the pass: every texel different from its neighbours, so
// a copy that is off by a texel or filtered shows.
Texture8 previousAtlas() {
    Texture8 t;
    t.width = kAtlasWidth;
    t.height = kAtlasHeight;
    for (int y = 0; y < kAtlasHeight; ++y)
        for (int x = 0; x < kAtlasWidth; ++x) {
            const int a = 128 + (x * 5 + y * 11) % 128;
            t.bytes.push_back(std::uint8_t((x * 7 + y * 3) % (a + 1)));
            t.bytes.push_back(std::uint8_t((x * 13 + y * 17) % (a + 1)));
            t.bytes.push_back(std::uint8_t((x + y * 29) % (a + 1)));
            t.bytes.push_back(std::uint8_t(a));
        }
    return t;
}

struct Birth {
    int index;
    float x, y, size;
    const char* what;
};

const Birth kBirths[] = {
    {0, 0.5f, 0.5f, 0.1f, "first tile, bottom left, frame centre"},
    {13, 0.25f, 0.7f, 0.05f, "column 1 of row 1"},
    {47, 0.97f, 0.04f, 0.12f, "last column of row 3; over the right and bottom edges"},
    {60, 0.02f, 0.9f, 0.2f, "first column of row 5; over the left and top edges"},
    {95, 0.7f, 0.4f, 0.3f, "last tile, top right"},
};

TEST_F(DebrisPassTest, AtlasCutsTheTilesOfNewPiecesAndCarriesTheOthersForward) {
    constexpr float kAspect = 2.0f;
    const Texture8 picturePixels = framePicture();
    const Texture8 before = previousAtlas();
    setPicture(picturePixels);
    setAtlas(before);

    Pieces pieces = noPieces();
    // Pieces alive or dead but not born this frame keep their tiles, however
    // big and wherever they are; a flag below one half is not a birth.
    for (int i : {1, 12, 46, 59, 94}) pieces[std::size_t(i)] = livingPiece(0.5f, 0.5f, 0.2f, i % 2 ? 0.6f : 0.f);
    pieces[94].s2[2] = 0.45f;
    for (const Birth& b : kBirths) {
        Piece& p = pieces[std::size_t(b.index)];
        p = livingPiece(b.x, b.y, b.size);
        p.s2[2] = 1.f;  // spawned this frame
    }
    setPieces(pieces);

    const Pixels<std::uint8_t> next = runAtlasPass(kAspect);

    // The cut tiles within 1.5 steps of 8 bits: llvmpipe filters 8-bit
    // textures in 8-bit fixed point (weights and result), the reference in
    // double precision.
    std::vector<bool> born(kPieces, false);
    for (const Birth& b : kBirths) born[std::size_t(b.index)] = true;
    for (const Birth& b : kBirths) {
        SCOPED_TRACE(std::string("piece ") + std::to_string(b.index) + ": " + b.what);
        const int x0 = (b.index % 12) * kTile, y0 = (b.index / 12) * kTile;
        std::vector<std::string> wrong;
        for (int y = y0; y < y0 + kTile; ++y)
            for (int x = x0; x < x0 + kTile; ++x) {
                const Colour c = atlasReference(pieces, kAspect, picturePixels, before, x, y);
                const auto got = next.at(x, y);
                for (int k = 0; k < 4; ++k)
                    if (std::abs(got[k] - c[k] * 255.0) > 1.5 && wrong.size() < 8)
                        wrong.push_back("(" + std::to_string(x) + "," + std::to_string(y) + ") channel " +
                                        std::to_string(k) + " got " + std::to_string(got[k]) + " want " +
                                        std::to_string(c[k] * 255.0));
            }
        EXPECT_EQ(wrong, std::vector<std::string>{});
    }
    // Every other texel exactly as it was.
    EXPECT_EQ(orin::testing::mismatches(next,
                                  [&](int x, int y) {
                                      if (born[std::size_t((y / kTile) * 12 + x / kTile)]) return next.at(x, y);
                                      const std::size_t i = (std::size_t(y) * kAtlasWidth + std::size_t(x)) * 4;
                                      return orin::testing::Rgba8{before.bytes[i], before.bytes[i + 1], before.bytes[i + 2],
                                                            before.bytes[i + 3]};
                                  },
                                  0.0),
              std::vector<std::string>{});

    // The repeated edge: the outer columns of the tile cut over the right
    // edge are all the picture's last column (the tile spans 0.06 of the
    // frame's width to each side of x = 0.97).
    const int x47 = (47 % 12) * kTile, y47 = (47 / 12) * kTile;
    const auto edgeTexel = picturePixels.texel(63, 0);
    EXPECT_NEAR(next.at(x47 + kTile - 1, y47)[0], edgeTexel[0] * 255.0, 1.5);
    EXPECT_EQ(next.at(x47 + kTile - 1, y47), next.at(x47 + kTile - 3, y47)) << "beyond the edge nothing changes";
}

}  // namespace
}  // namespace orin::debristest
