// Program texts of the debris passes that share piece_view.glsl.
#pragma once

#include <string>

namespace orin {

// The bins or render pass's fragment text with viewPiece (piece_view.glsl)
// inserted right after its "#version" line. A "#line 2" after the insert
// keeps the compiler's line numbers those of the pass's own file.
std::string withPieceView(const char* passText);

// The fragment text the plugin compiles for a debris pass that shares
// piece_view.glsl: "bins" or "render"; empty for any other name. The shader
// check builds a small tool on this, so it checks the very text compiled.
std::string sharedViewPassText(const std::string& pass);

}  // namespace orin
