// The mask pass and the two blur passes, read back from the newest mask field
// on the first frame after allocation, when both stabilisations copy their
// input unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "EffectHarness.h"
#include "FieldFormulas.h"

namespace orin::pipetest {
namespace {


// The mask pass computes r and a once; the blurs and the stabilisation copy
// them unchanged.
double maskTolerance(double expected) { return halfFloatTolerance(expected, 1); }

// Next to a unit step, samples meant for texel centres land a float-rounding
// hair off them, and llvmpipe's 8-bit filter weights on the RGBA8 input then
// let up to 1/256 of the neighbouring texel into a tap: the line's own mask
// comes out ~1.5e-3 below 1. Still far below the 0.02 and more that separate
// neighbouring values of the kernels. g and b are computed by both blurs.
double stepEdgeTolerance(double expected) { return halfFloatTolerance(expected, 2) + 2e-3; }

// Alpha-weighted luma of a premultiplied texel: lum(rgb / a) * a, i.e. the
// luma of the premultiplied colour, and 0 for a transparent texel.
double alphaWeightedLuma(Rgba8 texel) {
    if (texel.a == 0) return 0.0;
    return luma(texel.r / 255.0, texel.g / 255.0, texel.b / 255.0);
}

class MaskPassGpuTest : public EffectHarness {};

// A vertical band of the input: one texel, or a checkerboard of two texels
// at single-input-texel scale (so every field texel averages two of each).
struct Band {
    const char* what;
    Rgba8 even;
    Rgba8 odd;
    double mask;  // expected r
};

Band uniformBand(const char* what, Rgba8 texel, double mask) { return {what, texel, texel, mask}; }

struct MaskModeCase {
    const char* name;
    float scope;       // 0 "Full Frame", 1 "Person"
    float maskSource;  // 0 alpha, 1 luma key
    float lumaKey;
    float edgeSmooth;  // 0 leaves the input unstabilised, so the mask reads the host texture as it is
    std::vector<Band> bands;
    std::uint32_t padding = 0;  // host texture larger than the picture, padded with opaque magenta
};

constexpr Rgba8 kOpaqueBlack{0, 0, 0, 255};
constexpr Rgba8 kOpaqueWhite{255, 255, 255, 255};
constexpr Rgba8 kTransparent{0, 0, 0, 0};

TEST_F(MaskPassGpuTest, MaskAndLumaFollowTheSourceMode) {
    const std::vector<MaskModeCase> cases = {
        {"full frame covers everything, whatever the mask source", 0.0f, 1.0f, 0.12f, 0.8f,
         {uniformBand("opaque black", kOpaqueBlack, 1.0),
          uniformBand("transparent", kTransparent, 1.0),
          uniformBand("dark grey below the key", {10, 10, 10, 255}, 1.0),
          uniformBand("half-transparent red", {100, 0, 0, 128}, 1.0),
          uniformBand("colour", {30, 180, 90, 255}, 1.0),
          {"white and transparent checkerboard", kOpaqueWhite, kTransparent, 1.0}}},
        {"luma key at 0.12", 1.0f, 1.0f, 0.12f, 0.8f,
         {uniformBand("black", kOpaqueBlack, 0.0),
          uniformBand("grey 0.078", {20, 20, 20, 255}, 0.0),
          uniformBand("grey 0.122, inside the soft edge", {31, 31, 31, 255}, smoothstep(0.08, 0.16, 31 / 255.0)),
          uniformBand("grey 0.161", {41, 41, 41, 255}, 1.0),
          uniformBand("white", kOpaqueWhite, 1.0),
          uniformBand("green of luma 0.184", {0, 80, 0, 255}, 1.0),
          uniformBand("blue of luma 0.114", {0, 0, 255, 255}, smoothstep(0.08, 0.16, 0.114)),
          // Keyed on the straight colour (luma 0.23), not the premultiplied one (0.12).
          uniformBand("dim premultiplied grey at half alpha", {30, 30, 30, 128}, 1.0),
          uniformBand("transparent", kTransparent, 0.0),
          {"white and transparent checkerboard", kOpaqueWhite, kTransparent, 0.5}}},
        // Below a key of 0.04 the soft edge reaches luma 0, where only the
        // alpha test keeps a transparent texel out; unstabilised, the texel's
        // colour bytes reach the mask pass as the host sent them.
        {"luma key at 0.02 on the host input", 1.0f, 1.0f, 0.02f, 0.0f,
         {uniformBand("transparent with white colour bytes", {255, 255, 255, 0}, 0.0),
          uniformBand("transparent", kTransparent, 0.0),
          uniformBand("opaque black", kOpaqueBlack, smoothstep(-0.02, 0.06, 0.0)),
          uniformBand("grey 0.078", {20, 20, 20, 255}, 1.0)}},
        {"alpha", 1.0f, 0.0f, 0.12f, 0.8f,
         {uniformBand("opaque black", kOpaqueBlack, 1.0),
          uniformBand("opaque white", kOpaqueWhite, 1.0),
          uniformBand("opaque colour", {30, 180, 90, 255}, 1.0),
          uniformBand("half alpha", {64, 64, 64, 128}, 128 / 255.0),
          uniformBand("transparent", kTransparent, 0.0),
          {"opaque and transparent checkerboard", {200, 100, 50, 255}, kTransparent, 0.5}}},
        // The stabilised copy spans the whole allocated texture; the mask
        // still maps the field onto the picture alone through maxUV.
        {"alpha on a padded host texture", 1.0f, 0.0f, 0.12f, 0.8f,
         {uniformBand("transparent", kTransparent, 0.0),
          uniformBand("half alpha", {64, 64, 64, 128}, 128 / 255.0),
          uniformBand("opaque grey", {90, 90, 90, 255}, 1.0),
          uniformBand("transparent at the padded edge", kTransparent, 0.0)},
         64},
    };

    for (const MaskModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        startFreshEffect();
        setParameter("Scope", c.scope);
        setParameter("Mask_Source", c.maskSource);
        setParameter("Luma_Key", c.lumaKey);
        setParameter("Edge_Smooth", c.edgeSmooth);

        const int bandCount = int(c.bands.size());
        // Field column x / 2 of an input column x falls in band (x / 2) * n / 480.
        auto bandOfFieldColumn = [&](int fieldX) -> const Band& { return c.bands[fieldX * bandCount / 480]; };
        const media::Image picture = paintPicture(kInputWidth, kInputHeight, [&](int x, int glRow) {
            const Band& band = bandOfFieldColumn(x / 2);
            return (x + glRow) % 2 == 0 ? band.even : band.odd;
        });
        ASSERT_TRUE(runFrame(picture, 1.0, c.padding));

        const Readback<float> field = newestMaskField();
        ASSERT_EQ(field.width, 480);
        ASSERT_EQ(field.height, kFieldHeight);
        for (int b = 0; b < bandCount; ++b) {
            const Band& band = c.bands[std::size_t(b)];
            const int firstColumn = (b * 480 + bandCount - 1) / bandCount;
            const int endColumn = ((b + 1) * 480 + bandCount - 1) / bandCount;
            const double luma = (alphaWeightedLuma(band.even) + alphaWeightedLuma(band.odd)) / 2.0;
            // The band's outer columns are left out: llvmpipe filters the RGBA8
            // input with 8-bit weights, so a tap that float rounding puts a
            // hair off its texel centre may take 1/256 of the next band.
            auto inBand = [&](int x) { return x > firstColumn && x < endColumn - 1; };
            // Texels outside the band's interior are compared with themselves.
            expectChannel(
                field, kR, [&](int x, int y) { return inBand(x) ? band.mask : field.at(x, y, kR); },
                maskTolerance, std::string(band.what) + ": mask");
            expectChannel(
                field, kA, [&](int x, int y) { return inBand(x) ? luma : field.at(x, y, kA); }, maskTolerance,
                std::string(band.what) + ": alpha-weighted luma");
        }
    }
}

// Lines of mask 1 on 0, one field texel wide, through the separable blurs.
struct LineCase {
    const char* name;
    bool vertical;                 // lines run along v (a set of columns), else along u (rows)
    std::vector<int> fieldLines;   // field columns or rows
    struct Anchor {
        int x, y, channel;
        double value;
    };
    std::vector<Anchor> anchors;   // values worked out by hand from the kernels
};

// The field the two blur passes should make from mask r: g and b blurred
// along u from r, then along v from themselves; samples past the border
// repeat the edge texel.
struct BlurredField {
    std::vector<double> r, g, b;
    double at(const std::vector<double>& channel, int x, int y) const { return channel[std::size_t(y) * 480 + x]; }
};

BlurredField blurOnCpu(const std::vector<double>& mask, int height) {
    auto clampX = [](int x) { return std::clamp(x, 0, 479); };
    auto clampY = [height](int y) { return std::clamp(y, 0, height - 1); };
    const double narrowSum = gaussianWeightSum(kNarrowReach, kNarrowDivisor);
    const double wideSum = gaussianWeightSum(kWideReach, kWideDivisor);
    const std::size_t size = mask.size();
    std::vector<double> gAlongU(size), bAlongU(size);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 480; ++x) {
            double g = 0.0, b = 0.0;
            for (int i = -kNarrowReach; i <= kNarrowReach; ++i)
                g += gaussianWeight(i, kNarrowDivisor) * mask[std::size_t(y) * 480 + clampX(x + i)];
            for (int i = -kWideReach; i <= kWideReach; ++i)
                b += gaussianWeight(i, kWideDivisor) * mask[std::size_t(y) * 480 + clampX(x + i * kWideStride)];
            gAlongU[std::size_t(y) * 480 + x] = g / narrowSum;
            bAlongU[std::size_t(y) * 480 + x] = b / wideSum;
        }
    }
    BlurredField out{mask, std::vector<double>(size), std::vector<double>(size)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 480; ++x) {
            double g = 0.0, b = 0.0;
            for (int i = -kNarrowReach; i <= kNarrowReach; ++i)
                g += gaussianWeight(i, kNarrowDivisor) * gAlongU[std::size_t(clampY(y + i)) * 480 + x];
            for (int i = -kWideReach; i <= kWideReach; ++i)
                b += gaussianWeight(i, kWideDivisor) * bAlongU[std::size_t(clampY(y + i * kWideStride)) * 480 + x];
            out.g[std::size_t(y) * 480 + x] = g / narrowSum;
            out.b[std::size_t(y) * 480 + x] = b / wideSum;
        }
    }
    return out;
}

TEST_F(MaskPassGpuTest, LinesSpreadByTheSeparableGaussians) {
    const double narrowSum = gaussianWeightSum(kNarrowReach, kNarrowDivisor);
    const double wideSum = gaussianWeightSum(kWideReach, kWideDivisor);
    // The centre-tap weights at a one-texel line (documented as ~0.2042 and ~0.1061).
    const double narrowCentre = 1.0 / narrowSum;
    const double wideCentre = 1.0 / wideSum;
    ASSERT_NEAR(narrowCentre, 0.2042, 1e-4);
    ASSERT_NEAR(wideCentre, 0.1061, 1e-4);
    const double narrowNext = gaussianWeight(1, kNarrowDivisor) / narrowSum;
    const double wideNext = gaussianWeight(1, kWideDivisor) / wideSum;
    // At the border the taps beyond it repeat the line: the centre and one side.
    const double narrowAtBorder = (narrowSum + 1.0) / 2.0 / narrowSum;

    std::vector<LineCase::Anchor> verticalAnchors;
    for (int y : {20, 135, 250}) {
        verticalAnchors.push_back({240, y, kR, 1.0});
        verticalAnchors.push_back({241, y, kR, 0.0});
        verticalAnchors.push_back({240, y, kG, narrowCentre});
        verticalAnchors.push_back({239, y, kG, narrowNext});
        verticalAnchors.push_back({241, y, kG, narrowNext});
        verticalAnchors.push_back({245, y, kG, 0.0});
        verticalAnchors.push_back({240, y, kB, wideCentre});
        verticalAnchors.push_back({241, y, kB, 0.0});  // the 3-texel stride steps over the line
        verticalAnchors.push_back({243, y, kB, wideNext});
        verticalAnchors.push_back({0, y, kG, narrowAtBorder});
    }
    std::vector<LineCase::Anchor> horizontalAnchors;
    for (int x : {20, 240, 460}) {
        horizontalAnchors.push_back({x, 135, kG, narrowCentre});
        horizontalAnchors.push_back({x, 136, kG, narrowNext});
        horizontalAnchors.push_back({x, 135, kB, wideCentre});
        horizontalAnchors.push_back({x, 138, kB, wideNext});
        horizontalAnchors.push_back({x, 0, kG, narrowAtBorder});
    }
    const std::vector<LineCase> cases = {
        {"vertical lines at field columns 0 and 240", true, {0, 240}, verticalAnchors},
        {"horizontal lines at field rows 0 and 135", false, {0, 135}, horizontalAnchors},
    };

    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        startFreshEffect();
        setParameter("Scope", 1.0f);
        setParameter("Mask_Source", 0.0f);  // alpha: the mask is the input's coverage

        auto onLine = [&](int fieldX, int fieldY) {
            const int position = c.vertical ? fieldX : fieldY;
            return std::find(c.fieldLines.begin(), c.fieldLines.end(), position) != c.fieldLines.end();
        };
        // Two input texels per field texel: a line is two input columns (rows) wide.
        const media::Image picture = paintPicture(kInputWidth, kInputHeight, [&](int x, int glRow) {
            return onLine(x / 2, glRow / 2) ? kOpaqueWhite : kTransparent;
        });
        ASSERT_TRUE(runFrame(picture, 1.0));

        const Readback<float> field = newestMaskField();
        ASSERT_EQ(field.height, kFieldHeight);
        std::vector<double> mask(std::size_t(480) * kFieldHeight);
        for (int y = 0; y < kFieldHeight; ++y)
            for (int x = 0; x < 480; ++x) mask[std::size_t(y) * 480 + x] = onLine(x, y) ? 1.0 : 0.0;
        const BlurredField expected = blurOnCpu(mask, kFieldHeight);

        expectChannel(field, kR, [&](int x, int y) { return expected.at(expected.r, x, y); }, stepEdgeTolerance,
                      "unblurred mask");
        expectChannel(field, kG, [&](int x, int y) { return expected.at(expected.g, x, y); }, stepEdgeTolerance,
                      "narrow blur");
        expectChannel(field, kB, [&](int x, int y) { return expected.at(expected.b, x, y); }, stepEdgeTolerance,
                      "wide blur");
        for (const LineCase::Anchor& anchor : c.anchors)
            EXPECT_NEAR(field.at(anchor.x, anchor.y, anchor.channel), anchor.value, stepEdgeTolerance(anchor.value))
                << "channel " << "rgba"[anchor.channel] << " at (" << anchor.x << ", " << anchor.y << ")";
    }
}

}  // namespace
}  // namespace orin::pipetest
