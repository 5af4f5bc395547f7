// Runs orin-render (ORIN_RENDER_EXE) as a user would, through the shell,
// with standard output and error kept in files of a test's folder.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orin::testing {

struct ToolRun {
    int status = -1;  // exit status; -1 when ended by a signal
    std::string out, err;
};

inline std::string shellQuoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool with `args`, standard input from /dev/null; its output goes
// to `scratch`/stdout and `scratch`/stderr.
inline ToolRun runRenderTool(const std::vector<std::string>& args, const std::string& scratch) {
    std::string command = shellQuoted(ORIN_RENDER_EXE);
    for (const auto& arg : args) command += " " + shellQuoted(arg);
    command += " >" + shellQuoted(scratch + "/stdout") + " 2>" + shellQuoted(scratch + "/stderr") + " </dev/null";
    const int raw = std::system(command.c_str());
    ToolRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(scratch + "/stdout");
    r.err = slurp(scratch + "/stderr");
    return r;
}

// The error lines the tool printed (plugin log lines are not errors).
inline std::vector<std::string> toolErrorLines(const ToolRun& r) {
    std::vector<std::string> lines;
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("orin-render:", 0) == 0) lines.push_back(line);
    return lines;
}

}  // namespace orin::testing
