// A small parameter table shaped like the effect's, for code that reads
// values against a table without loading the plugin: options, ranges with
// and without a display name of their own, a switch, and a text the host
// cannot set.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "host/ParameterTable.h"

namespace orin::testing {

inline host::ParameterInfo tableParameter(std::uint32_t index, const std::string& name, const std::string& shown,
                                          std::uint32_t type, float low, float high, float fallback,
                                          std::vector<std::string> labels = {}) {
    host::ParameterInfo info;
    info.index = index;
    info.name = name;
    info.displayName = shown;
    info.type = type;
    info.minValue = low;
    info.maxValue = high;
    info.defaultValue = fallback;
    info.elementLabels = std::move(labels);
    for (std::size_t i = 0; i < info.elementLabels.size(); ++i) info.elementValues.push_back(float(i));
    return info;
}

inline host::ParameterTable effectLikeParameters() {
    return host::ParameterTable({
        tableParameter(0, "Palette", "Palette", ffgl::FF_TYPE_OPTION, 0, 3, 0, {"Purple", "Pink", "Gold", "Cyan"}),
        tableParameter(1, "Size", "Size", ffgl::FF_TYPE_STANDARD, 0.02f, 0.2f, 0.085f),
        tableParameter(2, "Body_Tint", "Body Tint", ffgl::FF_TYPE_STANDARD, 0, 1, 0.6f),
        tableParameter(3, "Mask_Source", "Mask Source", ffgl::FF_TYPE_OPTION, 0, 1, 0,
                       {"Alpha (OrinAlpha)", "Luma Key"}),
        tableParameter(4, "Freeze", "Freeze", ffgl::FF_TYPE_BOOLEAN, 0, 1, 0),
        tableParameter(5, "Caption", "Caption", ffgl::FF_TYPE_TEXT, 0, 1, 0),
    });
}

}  // namespace orin::testing
