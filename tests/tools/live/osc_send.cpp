// Sends one OSC message to a port on the loopback with liblo, as a
// controller would: the window tests' remote control.
//   osc_send PORT PATH [f:NUMBER | i:NUMBER | s:TEXT | b:BYTES]...
// (b: a blob, which no orin-live address takes). Exit status 0 when sent.
#include <lo/lo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: osc_send PORT PATH [f:NUMBER|i:NUMBER|s:TEXT|b:BYTES]...\n");
        return 2;
    }
    lo_message message = lo_message_new();
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::string value = argument.size() > 2 ? argument.substr(2) : std::string();
        if (argument.rfind("f:", 0) == 0) {
            lo_message_add_float(message, std::strtof(value.c_str(), nullptr));
        } else if (argument.rfind("i:", 0) == 0) {
            lo_message_add_int32(message, std::atoi(value.c_str()));
        } else if (argument.rfind("s:", 0) == 0) {
            lo_message_add_string(message, value.c_str());
        } else if (argument.rfind("b:", 0) == 0) {
            lo_blob blob = lo_blob_new(int(value.size()), value.data());
            lo_message_add_blob(message, blob);
            lo_blob_free(blob);
        } else {
            std::fprintf(stderr, "osc_send: cannot read argument '%s'\n", argv[i]);
            return 2;
        }
    }
    lo_address target = lo_address_new("127.0.0.1", argv[1]);
    const int sent = lo_send_message(target, argv[2], message);
    lo_address_free(target);
    lo_message_free(message);
    return sent > 0 ? 0 : 1;
}
