// Writes the fragment text the plugin compiles for a debris pass that shares
// piece_view.glsl, for the reference compiler to check.
//   debris_pass_text <bins|render> <output-file>
#include <cstdio>
#include <fstream>
#include <string>

#include "debris/PassText.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <bins|render> <output-file>\n", argv[0]);
        return 2;
    }
    const std::string text = orin::sharedViewPassText(argv[1]);
    if (text.empty()) {
        std::fprintf(stderr, "%s: no pass named '%s'\n", argv[0], argv[1]);
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
