# Script mode helper of EmbedGlsl.cmake: writes one .glsl file as a C++ array.
# Inputs: INPUT (the .glsl file), OUTPUT (the .cpp to write), SYMBOL.
file(READ "${INPUT}" text)
# A raw string keeps the shader byte for byte; the delimiter cannot occur in GLSL.
set(delimiter "orin_glsl")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; edit the .glsl file, not this one.
namespace orin::glsl {
extern const char ${SYMBOL}[];
const char ${SYMBOL}[] = R\"${delimiter}(${text})${delimiter}\";
}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
