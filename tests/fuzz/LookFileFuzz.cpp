// Fuzz target: look files (what orin-live and orin-render --look read from
// a person or another machine) against a table shaped like the effect's.
// Any outcome but values or a LookError is a fault; values must lie in
// their parameters' ranges, and the text orin-live saves for them must
// read back as the very same values.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "tools/common/LookFile.h"

namespace {

using orin::host::ParameterInfo;
using orin::host::ParameterTable;

ParameterInfo parameter(std::uint32_t index, const std::string& name, const std::string& shown, std::uint32_t type,
                        float low, float high, float fallback, std::vector<std::string> labels = {}) {
    ParameterInfo info;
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

const ParameterTable& table() {
    static const ParameterTable parameters({
        parameter(0, "Palette", "Palette", ::ffgl::FF_TYPE_OPTION, 0, 3, 0, {"Purple", "Pink", "Gold", "Cyan"}),
        parameter(1, "Size", "Size", ::ffgl::FF_TYPE_STANDARD, 0.02f, 0.2f, 0.085f),
        parameter(2, "Body_Tint", "Body Tint", ::ffgl::FF_TYPE_STANDARD, 0, 1, 0.6f),
        parameter(3, "Mask_Source", "Mask Source", ::ffgl::FF_TYPE_OPTION, 0, 1, 0,
                  {"Alpha (OrinAlpha)", "Luma Key"}),
        parameter(4, "Debris", "Debris", ::ffgl::FF_TYPE_BOOLEAN, 0, 1, 0),
        parameter(5, "Caption", "Caption", ::ffgl::FF_TYPE_TEXT, 0, 1, 0),
    });
    return parameters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<float> values;
    try {
        values = orin::tools::lookValues(orin::tools::parseLook(text, table(), "look.txt"), table());
    } catch (const orin::tools::LookError&) {
        return 0;
    }
    for (const ParameterInfo& p : table().all())
        if (!p.isText() && (values[p.index] < p.minValue || values[p.index] > p.maxValue)) std::abort();
    const std::string saved = orin::tools::formatLook(table(), values, {"saved"});
    if (orin::tools::lookValues(orin::tools::parseLook(saved, table(), "saved.txt"), table()) != values) std::abort();
    return 0;
}
