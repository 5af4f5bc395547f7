/*
 * Walks the arguments once, splitting a "--name=value" at its first '='. A flag is looked up among
 * switches, then among flags that take a value, otherwise it goes to the bare handler or fails.
 */
#include "tools/common/CommandLineFlags.h"

namespace orin::tools {

void parseFlags(const std::vector<std::string>& args, const FlagHandlers& withValue, const SwitchHandlers& switches,
                const BareHandler& bare) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::string value;
        bool inlineValue = false;
        const std::size_t equals = flag.find('=');
        // Only "--" arguments are split, so "-x=1" stays whole and is refused as an unknown
        // option.
        if (flag.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = flag.substr(equals + 1);
            flag = flag.substr(0, equals);
            inlineValue = true;
        }
        if (auto s = switches.find(flag); s != switches.end()) {
            if (inlineValue) throw UsageError(flag + " takes no value");
            s->second();
            continue;
        }
        auto handler = withValue.find(flag);
        if (handler == withValue.end()) {
            if (flag.rfind("-", 0) == 0) throw UsageError("unknown option '" + flag + "'");
            if (bare) {
                bare(args[i]);
                continue;
            }
            throw UsageError("unexpected argument '" + flag + "' (options start with --)");
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) throw UsageError(flag + " needs a value");
            // The next argument is taken as the value whatever it looks like: "--out --help" sets
            // out to "--help".
            value = args[++i];
        }
        handler->second(value);
    }
}

}  // namespace orin::tools
