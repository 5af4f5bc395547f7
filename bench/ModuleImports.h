// What a plugin module imports, read from its ELF dynamic symbol table, so
// that a measurement can say whether it counts every GL entry point and
// every allocation function the module calls.
#pragma once

#include <string>
#include <vector>

namespace orin::bench {

struct GLImport {
    std::string name;  // "glUseProgram"
    bool throughGlew;  // imported as GLEW's pointer __glewUseProgram
};

// Every undefined dynamic symbol, without version ("_Znwm", "glBindTexture").
// Throws std::runtime_error when the file cannot be read as a 64-bit ELF
// module.
std::vector<std::string> readUndefinedSymbols(const std::string& modulePath);

// Undefined dynamic symbols named gl<Upper>... (GL functions, not glX/glew)
// or __glew<Upper>... (GLEW pointers, reported as gl<Upper>...). Throws
// std::runtime_error when the file cannot be read as a 64-bit ELF module.
std::vector<GLImport> readGLImports(const std::string& modulePath);

}  // namespace orin::bench
