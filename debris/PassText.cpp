#include "debris/PassText.h"

#include "debris_glsl.h"

namespace orin {

std::string withPieceView(const char* passText) {
    const std::string text(passText);
    const std::size_t firstLineEnd = text.find('\n');
    const std::size_t cut = firstLineEnd == std::string::npos ? text.size() : firstLineEnd + 1;
    return text.substr(0, cut) + glsl::piece_view + "#line 2\n" + text.substr(cut);
}

std::string sharedViewPassText(const std::string& pass) {
    if (pass == "bins") return withPieceView(glsl::bins);
    if (pass == "render") return withPieceView(glsl::render);
    return {};
}

}  // namespace orin
