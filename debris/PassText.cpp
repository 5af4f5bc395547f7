/*
 * Builds the fragment texts of the bins and render passes by splicing the shared piece_view text
 * in after each pass's version line.
 */
#include "debris/PassText.h"

#include "debris_glsl.h"
#include "pipeline/FieldProgram.h"

namespace orin {

std::string withPieceView(const char* passText) { return withTextAfterVersion(passText, glsl::piece_view); }

std::string sharedViewPassText(const std::string& pass) {
    if (pass == "bins") return withPieceView(glsl::bins);
    if (pass == "render") return withPieceView(glsl::render);
    return {};
}

}  // namespace orin
