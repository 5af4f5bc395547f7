// The hint for opaque footage under the alpha mask: said for a picture
// without alpha while "Mask Source" reads the alpha channel, and only then.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ffgl/FFGLTypes.h"
#include "tools/live/InputHints.h"

namespace orin::live {
namespace {

using ::testing::HasSubstr;

// A 3x2 picture in a 4x4 texture: the padding (alpha 255 or not) is no
// part of the picture.
host::TexelBlock picture(std::uint8_t alpha, std::uint8_t paddingAlpha) {
    host::TexelBlock block;
    block.width = 3;
    block.height = 2;
    block.hardwareWidth = block.hardwareHeight = 4;
    block.texels.assign(4 * 4 * 4, 0);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) block.texels[(y * 4 + x) * 4 + 3] = x < 3 && y < 2 ? alpha : paddingAlpha;
    return block;
}

host::ParameterTable withMaskSource() {
    host::ParameterInfo mask;
    mask.index = 1;
    mask.name = "Mask_Source";
    mask.displayName = "Mask Source";
    mask.type = ffgl::FF_TYPE_OPTION;
    mask.maxValue = 1;
    mask.elementLabels = {"Alpha (OrinAlpha)", "Luma Key"};
    host::ParameterInfo size;
    size.name = size.displayName = "Size";
    return host::ParameterTable({size, mask});
}

TEST(InputHints, OpaqueFootageUnderTheAlphaMaskIsTold) {
    EXPECT_TRUE(isOpaque(picture(255, 0)));
    EXPECT_FALSE(isOpaque(picture(254, 255)));
    host::TexelBlock oneHole = picture(255, 255);
    oneHole.texels[(1 * 4 + 2) * 4 + 3] = 0;
    EXPECT_FALSE(isOpaque(oneHole)) << "one transparent texel makes a matte";

    const host::ParameterTable table = withMaskSource();
    const auto hint = opaqueInputHint(picture(255, 0), table, {0.5f, 0.0f});
    ASSERT_TRUE(hint.has_value());
    EXPECT_THAT(*hint, HasSubstr("no alpha"));
    EXPECT_THAT(*hint, HasSubstr("spotlit-dancer.txt"));
    EXPECT_FALSE(opaqueInputHint(picture(255, 0), table, {0.5f, 1.0f})) << "already keyed by luma";
    EXPECT_FALSE(opaqueInputHint(picture(128, 0), table, {0.5f, 0.0f})) << "footage with a matte";
    EXPECT_FALSE(opaqueInputHint(picture(255, 0), host::ParameterTable(), {})) << "a plugin without the mask";
}

}  // namespace
}  // namespace orin::live
