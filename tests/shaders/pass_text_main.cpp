// Writes the fragment text the plugin compiles for one of its framework or
// debris passes, built by the plugin's own code (the non-finite guard and,
// for the debris bins and render passes, piece_view.glsl put after the
// "#version" line), for the reference compiler to check.
//   pass_text <pass> <output-file>      (pass: a shader file's stem, "mask",
//                                        or a variant: "input_stab_same_size")
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "debris/PassText.h"
#include "debris_glsl.h"
#include "pipeline/FieldProgram.h"
#include "pipeline_glsl.h"

namespace {

struct NamedText {
    const char* name;
    const char* text;
    const char* switches = "";  // a variant's "#define" lines
};

const NamedText kFieldPasses[] = {
    {"blit", orin::glsl::blit},
    {"blur", orin::glsl::blur},
    {"inertia", orin::glsl::inertia},
    {"input_stab", orin::glsl::input_stab},
    {"input_stab_same_size", orin::glsl::input_stab, "#define INPUT_SAME_SIZE 1\n"},
    {"mask", orin::glsl::mask},
    {"mask_stab", orin::glsl::mask_stab},
    {"motion", orin::glsl::motion},
    {"physics", orin::glsl::physics},
    {"reveal_history", orin::glsl::reveal_history},
    {"simulation", orin::glsl::simulation},
    {"atlas", orin::glsl::atlas},
};

std::string compiledText(const std::string& pass) {
    const std::string sharedView = orin::sharedViewPassText(pass);
    if (!sharedView.empty()) return orin::fieldProgramText(sharedView.c_str());
    for (const NamedText& field : kFieldPasses)
        if (pass == field.name) return orin::fieldProgramText(field.text, field.switches);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <pass> <output-file>\n", argv[0]);
        return 2;
    }
    const std::string text = compiledText(argv[1]);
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
