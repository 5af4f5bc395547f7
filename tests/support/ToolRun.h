// Runs one of our command-line tools as a user would, through the shell,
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

// The words quoted for the shell, joined by spaces.
inline std::string shellCommand(const std::vector<std::string>& words) {
    std::string command;
    for (const auto& word : words) command += (command.empty() ? "" : " ") + shellQuoted(word);
    return command;
}

// Runs `command` (shell text) with standard input from /dev/null; its
// output goes to `scratch`/stdout and `scratch`/stderr.
inline ToolRun runShell(const std::string& command, const std::string& scratch) {
    const std::string redirected = command + " >" + shellQuoted(scratch + "/stdout") + " 2>" +
                                   shellQuoted(scratch + "/stderr") + " </dev/null";
    const int raw = std::system(redirected.c_str());
    ToolRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(scratch + "/stdout");
    r.err = slurp(scratch + "/stderr");
    return r;
}

// The lines of `text` that start with `prefix` ("orin-render:"): the tool's
// own messages, not the plugin's or a library's log lines.
inline std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

}  // namespace orin::testing
