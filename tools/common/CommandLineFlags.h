// The flag loop our tools share: "--flag value", "--flag=value" and switches
// without a value. Each tool keeps its own tables and its own error type, so
// its messages name it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orin::tools {

using FlagHandlers = std::map<std::string, std::function<void(const std::string&)>>;
using SwitchHandlers = std::map<std::string, std::function<void()>>;

// Calls the handler of every flag in `args` in order. Throws Error (built
// from a message) for an unknown flag, a bare argument, a switch given a
// value or a flag without one.
template <typename Error>
void parseFlags(const std::vector<std::string>& args, const FlagHandlers& withValue, const SwitchHandlers& switches) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::string value;
        bool inlineValue = false;
        const std::size_t equals = flag.find('=');
        if (flag.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = flag.substr(equals + 1);
            flag = flag.substr(0, equals);
            inlineValue = true;
        }
        if (auto s = switches.find(flag); s != switches.end()) {
            if (inlineValue) throw Error(flag + " takes no value");
            s->second();
            continue;
        }
        auto handler = withValue.find(flag);
        if (handler == withValue.end()) {
            if (flag.rfind("-", 0) == 0) throw Error("unknown option '" + flag + "'");
            throw Error("unexpected argument '" + flag + "' (options start with --)");
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) throw Error(flag + " needs a value");
            value = args[++i];
        }
        handler->second(value);
    }
}

}  // namespace orin::tools
