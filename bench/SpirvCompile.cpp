/*
 * Compiles a GLSL fragment shader to optimised SPIR-V with the external glslangValidator and
 * spirv-opt, working in a fresh scratch folder. Loops in the source are first marked for
 * unrolling; the source is then compiled, optimised with unrolling, and the result read back as
 * 32-bit words. The folder is removed on return or on throw, since ScratchFolder owns it.
 */
#include "bench/SpirvCompile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <system_error>

namespace orin::bench {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed with it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "orin-spirv-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, giving the folder's name.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    fs::path operator/(const char* name) const { return path_ / name; }

private:
    fs::path path_;
};

// Wraps text in single quotes for the shell, turning each quote into '\'' (close, escaped quote,
// reopen): it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Runs a shell command; throws with its output when it fails.
void run(const std::string& command, const char* what) {
    // stderr is merged into the pipe, so the thrown message carries the tool's diagnostics; a
    // nonzero pclose status counts as failure.
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error(std::string("cannot run ") + what);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    if (status != 0) throw std::runtime_error(std::string(what) + " failed:\n" + output);
}

}  // namespace

std::string withLoopsMarkedForUnrolling(const std::string& glsl) {
    // Matches "for(" or "do{" at the start of the text or after a character that cannot belong to
    // an identifier, so "transfor(" is left alone. $1 puts that character back: "  for (int i"
    // becomes "  [[unroll]] for (int i".
    static const std::regex loop(R"((^|[^A-Za-z0-9_])(for\s*\(|do\s*\{))");
    std::string marked = std::regex_replace(glsl, loop, "$1[[unroll]] $2");
    // The extension line goes right after the #version line. Without #version both finds return
    // npos and the line goes at the very start.
    const std::size_t versionEnd = marked.find('\n', marked.find("#version"));
    const std::size_t cut = versionEnd == std::string::npos ? 0 : versionEnd + 1;
    return marked.insert(cut, "#extension GL_EXT_control_flow_attributes : require\n");
}

std::vector<std::uint32_t> compileFragmentToSpirv(const std::string& glsl, const SpirvTools& tools) {
    ScratchFolder scratch;
    const fs::path source = scratch / "shader.frag";
    const fs::path compiled = scratch / "shader.spv";
    const fs::path optimised = scratch / "optimised.spv";
    std::ofstream(source) << withLoopsMarkedForUnrolling(glsl);
    run(quoted(tools.glslangValidator) + " -G --auto-map-locations --auto-map-bindings -S frag -o " +
            quoted(compiled.string()) + " " + quoted(source.string()),
        "glslangValidator");
    // Inlined and in SSA form first, so that the marked loops are in the
    // form the unroller takes; folded again after unrolling.
    run(quoted(tools.spirvOpt) + " -O --loop-unroll -O " + quoted(compiled.string()) + " -o " +
            quoted(optimised.string()),
        "spirv-opt");
    std::ifstream in(optimised, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file or one whose size is not a multiple of 4 cannot hold whole words; the memcpy
    // keeps the file's byte order.
    if (bytes.size() % 4 != 0 || bytes.empty()) throw std::runtime_error("spirv-opt wrote no module");
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

}  // namespace orin::bench
