// Fuzz target: look files (what orin-live and orin-render --look read from
// a person or another machine) against a table shaped like the effect's.
// Any outcome but values or a LookError is a fault; values must lie in
// their parameters' ranges, and the text orin-live saves for them must
// read back as the very same values.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/EffectLikeParameters.h"
#include "tools/common/LookFile.h"

namespace {

const orin::host::ParameterTable& table() {
    static const orin::host::ParameterTable parameters = orin::testing::effectLikeParameters();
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
    for (const orin::host::ParameterInfo& p : table().all())
        if (!p.isText() && (values[p.index] < p.minValue || values[p.index] > p.maxValue)) std::abort();
    const std::string saved = orin::tools::formatLook(table(), values, {"saved"});
    if (orin::tools::lookValues(orin::tools::parseLook(saved, table(), "saved.txt"), table()) != values) std::abort();
    return 0;
}
