# Script mode: writes the guide's section on the parameters (from its
# "## The parameters" heading to the next heading of that level) as the C++
# source of orin::live::guideParameterText(), so that the panel's tooltips
# are the guide's own words. Inputs: INPUT (docs/guide.md), OUTPUT (.cpp).
file(READ "${INPUT}" guide)
string(FIND "${guide}" "\n## The parameters\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${INPUT} has no section '## The parameters'")
endif()
string(SUBSTRING "${guide}" ${start} -1 section)
string(SUBSTRING "${section}" 1 -1 rest)
string(FIND "${rest}" "\n## " end)
if(NOT end EQUAL -1)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${section}" 0 ${end} section)
endif()
set(delimiter "orin_guide")
string(FIND "${section}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; edit the guide, not this file.
#include \"tools/live/ParameterGuide.h\"

namespace orin::live {

const std::string& guideParameterText() {
    static const std::string text = R\"${delimiter}(${section})${delimiter}\";
    return text;
}

}  // namespace orin::live
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
