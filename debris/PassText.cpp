#include "debris/PassText.h"

#include "debris_glsl.h"
#include "pipeline/FieldProgram.h"

namespace orin {

std::string withPieceView(const char* passText) { return withTextAfterVersion(passText, glsl::piece_view); }

}  // namespace orin
