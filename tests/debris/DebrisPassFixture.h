// A fresh context with the atlas, bins and render programs compiled as the
// layer compiles them, the four 96 x 1 RGBA32F state textures, an effect picture
// and an atlas made by hand, and one call per pass that draws it and reads
// the result back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "RenderReference.h"
#include "support/GLPixels.h"
#include "debris/PassText.h"
#include "debris_glsl.h"
#include "ffgl/ScreenQuad.h"
#include "pipeline/FieldProgram.h"
#include "pipeline/PassRunner.h"

namespace orin::debristest {

using orin::testing::Pixels;

// A premultiplied RGBA8 texture painted from straight colours given at the
// texel centres' coordinates (0..1); rgb never exceeds alpha.
inline Texture8 paintTexture(int width, int height, const std::function<Colour(double u, double v)>& straight) {
    Texture8 t;
    t.width = width;
    t.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour c = straight((x + 0.5) / width, (y + 0.5) / height);
            const long a = std::lround(std::clamp(c[3], 0.0, 1.0) * 255.0);
            for (int k = 0; k < 3; ++k) t.bytes.push_back(std::uint8_t(std::lround(std::clamp(c[k], 0.0, 1.0) * a)));
            t.bytes.push_back(std::uint8_t(a));
        }
    return t;
}

// A living piece at rest at (x, y) of the given size, facing the camera at
// the performer's depth, with its own life scale.
inline Piece livingPiece(float x, float y, float size, float life = 1.f) {
    Piece p;
    p.s0 = {x, y, 0.f, 0.f};
    p.s1 = {life, 0.f, 0.f, 0.f};
    p.s2 = {size, 0.f, 0.f, 1.f};
    p.s3 = {0.f, 0.f, 0.f, 0.f};
    return p;
}

inline Pieces noPieces() { return Pieces{}; }

class DebrisPassTest : public orin::testing::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(quad.create());
        ASSERT_TRUE(compileFieldProgram(atlasProgram, glsl::atlas, "debris atlas",
                                        {"fxTex", "prevAtlas", "s0Tex", "s2Tex"}));
        ASSERT_TRUE(compileFieldProgram(binsProgram, withPieceView(glsl::bins).c_str(), "debris bins",
                                        {"fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex", "binTex"}));
        ASSERT_TRUE(compileFieldProgram(renderProgram, withPieceView(glsl::render).c_str(), "debris render",
                                        {"fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex", "binTex"}));
        for (ffgl::RenderTarget& s : state) ASSERT_TRUE(s.create(kPieces, 1, GL_RGBA32F));
    }
    void TearDown() override {
        for (ffgl::RenderTarget& s : state) s.release();
        for (ffgl::RenderTarget* t : {&picture, &atlas}) t->release();
        atlasProgram.release();
        binsProgram.release();
        renderProgram.release();
        quad.release();
        GLTest::TearDown();
    }

    // The four state textures from the pieces' texels.
    void setPieces(const Pieces& pieces) {
        for (int k = 0; k < 4; ++k) {
            std::vector<float> texels;
            for (const Piece& p : pieces) {
                const std::array<float, 4>& t = k == 0 ? p.s0 : k == 1 ? p.s1 : k == 2 ? p.s2 : p.s3;
                texels.insert(texels.end(), t.begin(), t.end());
            }
            glBindTexture(GL_TEXTURE_2D, state[k].texture());
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPieces, 1, GL_RGBA, GL_FLOAT, texels.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // The picture and the atlas are GL_RGBA8, as in the layer. Comparisons
    // with the CPU formulas upload the same 8-bit values as 32-bit floats
    // instead: llvmpipe filters 8-bit textures in 8-bit fixed point, and
    // the unpremultiplying divisions of the render pass would magnify its
    // 1/255 steps far beyond the formulas' own rounding.
    enum class Format { Bytes, Floats };
    static void upload(ffgl::RenderTarget& target, const Texture8& texture, Format format) {
        ASSERT_TRUE(target.create(texture.width, texture.height, format == Format::Bytes ? GL_RGBA8 : GL_RGBA32F));
        glBindTexture(GL_TEXTURE_2D, target.texture());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (format == Format::Bytes) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width, texture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                            texture.bytes.data());
        } else {
            std::vector<float> values;
            for (std::uint8_t b : texture.bytes) values.push_back(b / 255.f);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width, texture.height, GL_RGBA, GL_FLOAT, values.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    void setPicture(const Texture8& texture, Format format = Format::Bytes) { upload(picture, texture, format); }
    void setAtlas(const Texture8& texture, Format format = Format::Bytes) { upload(atlas, texture, format); }

    // The atlas pass from the current atlas into a new one, read back.
    Pixels<std::uint8_t> runAtlasPass(float aspect) {
        ffgl::RenderTarget next;
        EXPECT_TRUE(next.create(kAtlasWidth, kAtlasHeight, GL_RGBA8));
        {
            PassRunner runner(quad, false);
            runner.run({"debris atlas",
                        atlasProgram,
                        {{0, picture.texture()},
                         {1, atlas.texture()},
                         {2, state[0].texture()},
                         {3, state[2].texture()}},
                        PassTarget::into(next),
                        {{atlasProgram.uniform("aspect"), aspect}}});
        }
        Pixels<std::uint8_t> pixels = orin::testing::readBytes(next);
        next.release();
        return pixels;
    }

    // The bins pass for an output of width x height, as the layer sizes it
    // (one tile per 16 x 16 pixels), into `bins`.
    void runBinsPass(const RenderUniforms& u, int width, int height, ffgl::RenderTarget& bins) {
        ASSERT_TRUE(bins.create((width + 15) / 16, (height + 15) / 16, GL_RGBA32F));
        const ffgl::ShaderProgram& b = binsProgram;
        const Material& m = u.material;
        PassRunner runner(quad, false);
        runner.run({"debris bins",
                    b,
                    {{2, state[0].texture()}, {3, state[1].texture()}, {4, state[2].texture()}, {5, state[3].texture()}},
                    PassTarget::into(bins),
                    {{b.uniform("tiles"), float(bins.width()), float(bins.height())},
                     {b.uniform("aspect"), u.aspect},
                     {b.uniform("lastDt"), u.lastDt},
                     {b.uniform("mStretch"), m.mStretch},
                     {b.uniform("mExpand"), m.mExpand},
                     {b.uniform("mFlutA"), m.mFlutA}}});
    }

    // The tile lists the render pass reads: the bins pass's own, or every
    // tile listing all 96 pieces (made here, not by the bins pass), which
    // makes the render pass walk every piece at every pixel.
    enum class TileLists { FromBinsPass, EveryPiece };

    // Bins of width x height output pixels, every tile listing every piece.
    static void listEveryPiece(int width, int height, ffgl::RenderTarget& bins) {
        ASSERT_TRUE(bins.create((width + 15) / 16, (height + 15) / 16, GL_RGBA32F));
        const float allOfAWord = float((1u << 24) - 1u);  // 24 pieces per channel, exact in a float
        orin::testing::fill(bins, {allOfAWord, allOfAWord, allOfAWord, allOfAWord});
    }

    // The bins pass (or every piece listed), then the render pass into a
    // float target of width x height, read back.
    Pixels<float> runRenderPass(const RenderUniforms& u, int width, int height,
                                TileLists lists = TileLists::FromBinsPass) {
        ffgl::RenderTarget out, bins;
        EXPECT_TRUE(out.create(width, height, GL_RGBA32F));
        if (lists == TileLists::FromBinsPass)
            runBinsPass(u, width, height, bins);
        else
            listEveryPiece(width, height, bins);
        const ffgl::ShaderProgram& r = renderProgram;
        const Material& m = u.material;
        {
            PassRunner runner(quad, false);
            runner.run({"debris render",
                        r,
                        {{0, picture.texture()},
                         {1, atlas.texture()},
                         {2, state[0].texture()},
                         {3, state[1].texture()},
                         {4, state[2].texture()},
                         {5, state[3].texture()},
                         {6, bins.texture()}},
                        PassTarget::into(out),
                        {{r.uniform("aspect"), u.aspect},
                         {r.uniform("ptime"), u.ptime},
                         {r.uniform("lastDt"), u.lastDt},
                         {r.uniform("mLife"), m.mLife},
                         {r.uniform("mStretch"), m.mStretch},
                         {r.uniform("mExpand"), m.mExpand},
                         {r.uniform("mTwinkle"), m.mTwinkle},
                         {r.uniform("mAdditive"), m.mAdditive},
                         {r.uniform("mQuant"), m.mQuant},
                         {r.uniform("mFlutA"), m.mFlutA},
                         {r.uniform("mFlutW"), m.mFlutW},
                         {r.uniform("mShape"), m.mShape}}});
        }
        Pixels<float> pixels = orin::testing::readFloats(out);
        out.release();
        bins.release();
        return pixels;
    }

    ffgl::ScreenQuad quad;
    ffgl::ShaderProgram atlasProgram, binsProgram, renderProgram;
    std::array<ffgl::RenderTarget, 4> state;  // s0..s3
    ffgl::RenderTarget picture, atlas;
};

}  // namespace orin::debristest
