// What orin-live tells about the input it is given: footage without alpha
// under a mask that reads the alpha channel makes the whole picture the
// performer, which tints it all; the looks for opaque footage key it by
// brightness or motion instead.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/InputTexture.h"
#include "host/ParameterTable.h"

namespace orin::live {

// Whether the picture is opaque everywhere (alpha 255 at every texel of the
// picture, padding left out): footage without an alpha channel.
bool isOpaque(const host::TexelBlock& picture);

// The hint for an opaque input while the mask reads the alpha channel
// ("Mask Source" at its first label); none otherwise, and none for a plugin
// without that parameter. `values` by table index.
std::optional<std::string> opaqueInputHint(const host::TexelBlock& picture, const host::ParameterTable& table,
                                           const std::vector<float>& values);

}  // namespace orin::live
