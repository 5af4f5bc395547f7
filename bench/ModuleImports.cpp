/*
 * Reads a module file whole into memory and walks its ELF section headers to collect the names of
 * undefined dynamic symbols; readGLImports then narrows those names to GL entry points. Every
 * header, section and symbol is copied out through readRecord, so a truncated or foreign file ends
 * in std::runtime_error instead of a read past the image.
 */
#include "bench/ModuleImports.h"

#include <elf.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orin::bench {
namespace {

// A plain copy out of the file image, bounds-checked (the image may be any
// file the user passed).
template <typename Record>
Record readRecord(const std::vector<char>& image, std::size_t offset, const std::string& path) {
    // The check subtracts instead of adding, so offset + sizeof(Record) cannot overflow; an offset
    // equal to the size passes the first test and fails the second.
    if (offset > image.size() || image.size() - offset < sizeof(Record))
        throw std::runtime_error("'" + path + "' is truncated or not an ELF module");
    Record record;
    std::memcpy(&record, image.data() + offset, sizeof record);
    return record;
}

bool startsWithUpper(const std::string& name, std::size_t prefixLength) {
    // Needs a character after the prefix, so a bare "gl" or "__glew" is rejected; the cast keeps
    // isupper defined for bytes above 127.
    return name.size() > prefixLength && std::isupper(static_cast<unsigned char>(name[prefixLength]));
}

}  // namespace

std::vector<std::string> readUndefinedSymbols(const std::string& modulePath) {
    std::ifstream file(modulePath, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read '" + modulePath + "'");
    const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    const auto header = readRecord<Elf64_Ehdr>(image, 0, modulePath);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error("'" + modulePath + "' is not a 64-bit ELF module");

    auto section = [&](std::size_t index) {
        return readRecord<Elf64_Shdr>(image, header.e_shoff + index * sizeof(Elf64_Shdr), modulePath);
    };
    std::vector<std::string> imports;
    for (std::size_t index = 0; index < header.e_shnum; ++index) {
        const Elf64_Shdr symbols = section(index);
        // Only dynamic symbol tables with the expected entry size are read; sh_link names the
        // section holding their string table.
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Elf64_Sym)) continue;
        const Elf64_Shdr names = section(symbols.sh_link);
        for (std::size_t offset = 0; offset + sizeof(Elf64_Sym) <= symbols.sh_size; offset += sizeof(Elf64_Sym)) {
            const auto symbol = readRecord<Elf64_Sym>(image, symbols.sh_offset + offset, modulePath);
            // Skips defined symbols, nameless ones and those whose name offset lies outside the
            // string table.
            if (symbol.st_shndx != SHN_UNDEF || symbol.st_name == 0 || symbol.st_name >= names.sh_size) continue;
            const std::size_t start = names.sh_offset + symbol.st_name;
            if (start >= image.size()) continue;
            // strnlen stops at the end of the image, so a name with no terminating zero is cut
            // there.
            imports.emplace_back(image.data() + start, strnlen(image.data() + start, image.size() - start));
        }
    }
    return imports;
}

std::vector<GLImport> readGLImports(const std::string& modulePath) {
    std::vector<GLImport> imports;
    for (const std::string& name : readUndefinedSymbols(modulePath)) {
        // For example "__glewUseProgram" becomes "glUseProgram" through GLEW; "glXSwapBuffers" is
        // excluded, and "glewInit" fails the uppercase test because its third character is 'e'.
        if (name.rfind("__glew", 0) == 0 && startsWithUpper(name, 6))
            imports.push_back({"gl" + name.substr(6), true});
        else if (name.rfind("gl", 0) == 0 && startsWithUpper(name, 2) && name.rfind("glX", 0) != 0)
            imports.push_back({name, false});
    }
    return imports;
}

}  // namespace orin::bench
