/*
 * Receives OSC over UDP on a worker thread and turns each message into a RemoteCommand for the
 * thread that calls take(). The constructor binds the first address getaddrinfo offers that
 * accepts a bind, opens a stop pipe, then starts receive(). That loop waits on both with poll,
 * decodes each datagram with decodeOscPacket, queues the commands under mutex_ and calls wake_.
 * take() empties the queue and reports how many commands the cap dropped. Malformed or unknown
 * messages become Problem commands carrying the reason.
 */
#include "tools/live/OscRemote.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <lo/lo.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/common/ToolError.h"

namespace orin::live {
namespace {

using Kind = RemoteCommand::Kind;

constexpr char kParameterPrefix[] = "/orin/param/";
// The largest datagram UDP carries.
constexpr std::size_t kMaxDatagram = 65536;
// Bundles inside bundles deeper than this are refused.
constexpr int kMaxBundleDepth = 8;

// A Problem command carries its reason in value, not in name.
RemoteCommand problem(const std::string& text) {
    RemoteCommand command;
    command.kind = Kind::Problem;
    command.value = text;
    return command;
}

// -1 marks a character that is no hex digit, which makes percentDecoded keep the '%' as it is.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "Mask%20Source" -> "Mask Source"; a '%' not followed by two hex digits
// stays as it is.
std::string percentDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 2 < size requires both digits to be inside the text: "A%2" keeps its '%', and so
        // does "%zz", as z is no hex digit.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

std::string numberText(double value) {
    char text[40];
    // %.9g keeps enough digits to give a float back exactly and drops trailing zeros, so 1.0f
    // becomes "1" and 0.25 stays "0.25".
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// One argument as text: a number, a string, true or false. False for the
// types a parameter cannot take (blobs, MIDI, ...).
bool argumentText(char type, const lo_arg* argument, std::string& text) {
    switch (type) {
        case LO_FLOAT: text = numberText(double(argument->f)); return true;
        case LO_DOUBLE: text = numberText(argument->d); return true;
        case LO_INT32: text = std::to_string(argument->i); return true;
        // The cast fixes the type for std::to_string, whatever integer type liblo uses for 64-bit
        // values.
        case LO_INT64: text = std::to_string(static_cast<long long>(argument->h)); return true;
        case LO_STRING:
        // A string argument starts at the argument itself, so its address is the C string.
        case LO_SYMBOL: text = &argument->s; return true;
        case LO_TRUE: text = "true"; return true;
        case LO_FALSE: text = "false"; return true;
        default: return false;
    }
}

// An on/off argument: none (toggle), or a number or switch that is 0 or 1.
bool switchFlag(const std::string& types, lo_arg** argv, int& flag) {
    if (types.empty()) {
        // -1 asks for a toggle.
        flag = -1;
        return true;
    }
    std::string text;
    if (types.size() != 1 || !argumentText(types[0], argv[0], text)) return false;
    // Numbers are compared as text, so int 1, float 1.0 (printed "1") and true all set the flag,
    // while 0.5 or 2 are refused.
    if (text == "1" || text == "true") flag = 1;
    else if (text == "0" || text == "false") flag = 0;
    else return false;
    return true;
}

RemoteCommand commandFor(const std::string& path, const std::string& types, lo_arg** argv) {
    RemoteCommand command;
    // rfind from position 0 only matches at the start, making this a prefix test; sizeof - 1 skips
    // the prefix without its terminating zero, 12 characters.
    if (path.rfind(kParameterPrefix, 0) == 0) {
        command.kind = Kind::Parameter;
        command.name = percentDecoded(path.substr(sizeof kParameterPrefix - 1));
        if (command.name.empty()) return problem(path + ": no parameter name after " + kParameterPrefix);
        // Exactly one argument of a type argumentText accepts; the value is kept as text for the
        // parameter to interpret.
        if (types.size() != 1 || !argumentText(types[0], argv[0], command.value))
            return problem(path + ": needs one value (a number, a label or true/false), got type tags '" + types +
                           "'");
        return command;
    }
    if (path == "/orin/look" || path == "/orin/input") {
        command.kind = path == "/orin/look" ? Kind::Look : Kind::Input;
        // Only the type tags "s" and "S" are accepted, so argv[0] is known to be a string before
        // it is read.
        if (types != "s" && types != "S") return problem(path + ": needs one string, a file name");
        command.value = &argv[0]->s;
        if (command.value.empty()) return problem(path + ": the file name is empty");
        return command;
    }
    if (path == "/orin/pause" || path == "/orin/record") {
        command.kind = path == "/orin/pause" ? Kind::Pause : Kind::Record;
        if (!switchFlag(types, argv, command.flag)) return problem(path + ": takes 0, 1 or nothing (to toggle)");
        return command;
    }
    return problem("unknown address " + path + " (orin-live takes /orin/param/<Name>, /orin/look, /orin/input, "
                   "/orin/pause, /orin/record)");
}

std::uint32_t bigEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

void decodeInto(const unsigned char* data, std::size_t size, int depth, std::vector<RemoteCommand>& commands) {
    static const char bundleTag[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
    // A packet starting with "#bundle" and a zero byte is a bundle; anything else is taken for a
    // message.
    if (size >= 8 && std::memcmp(data, bundleTag, 8) == 0) {
        // depth counts enclosing bundles; refusing at kMaxBundleDepth bounds the recursion.
        if (depth >= kMaxBundleDepth) {
            commands.push_back(problem("OSC bundles nested too deep"));
            return;
        }
        // The tag, an 8-byte time tag, then elements: a 32-bit size and the
        // element (a message or a bundle), each a multiple of 4 bytes.
        std::size_t at = 16;
        // A bundle shorter than its 16-byte header is refused; one of exactly 16 bytes has no
        // elements and yields no command.
        if (size < at) {
            commands.push_back(problem("an OSC bundle cut short"));
            return;
        }
        while (at < size) {
            if (size - at < 4) {
                commands.push_back(problem("an OSC bundle cut short"));
                return;
            }
            const std::uint32_t length = bigEndian32(data + at);
            at += 4;
            // Each length must fit in what is left and be a multiple of 4. For a 44-byte bundle
            // with one 24-byte message, at goes 16, then 20 after the size, then 44 after the
            // element, and the loop ends.
            if (length > size - at || length % 4 != 0) {
                commands.push_back(problem("an OSC bundle element of a wrong size"));
                return;
            }
            // Elements are decoded in order, so commands keep the bundle's order; an error stops
            // the rest of the bundle but keeps what came before it.
            decodeInto(data + at, length, depth + 1, commands);
            at += length;
        }
        return;
    }
    // liblo converts the arguments in place: it gets a copy.
    std::vector<unsigned char> copy(data, data + size);
    int result = 0;
    lo_message message = lo_message_deserialise(copy.data(), copy.size(), &result);
    if (!message) {
        commands.push_back(problem("a datagram that is no OSC message (liblo error " + std::to_string(result) + ")"));
        return;
    }
    const char* start = reinterpret_cast<const char*>(copy.data());
    // The address is the packet's first string; strnlen keeps the read inside the copy.
    const std::string path(start, strnlen(start, copy.size()));
    const char* types = lo_message_get_types(message);
    // A message without type tags is passed on with empty types, which commandFor treats as no
    // arguments.
    commands.push_back(commandFor(path, types ? types : "", lo_message_get_argv(message)));
    lo_message_free(message);
}

// Reads errno, so it must be called right after the call that failed, before anything else can
// change it.
std::string socketError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::vector<RemoteCommand> decodeOscPacket(const void* data, std::size_t size) {
    std::vector<RemoteCommand> commands;
    decodeInto(static_cast<const unsigned char*>(data), size, 0, commands);
    return commands;
}

OscRemote::OscRemote(const std::string& host, std::uint16_t port, std::function<void()> wake)
    : host_(host), wake_(std::move(wake)) {
    const std::string where = "cannot listen for OSC on " + host + " port " + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // AI_PASSIVE asks for addresses to bind to; AI_NUMERICSERV because the port is always passed
    // as a number.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) throw tools::ToolError(where + ": " + gai_strerror(status));
    std::string failure = where + ": no address";
    // Each address is tried in turn; the first that binds is kept, and failure holds the error of
    // the last one that did not.
    for (addrinfo* address = found; address; address = address->ai_next) {
        const int candidate = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (candidate < 0) {
            failure = socketError(where);
            continue;
        }
        if (bind(candidate, address->ai_addr, address->ai_addrlen) == 0) {
            socket_ = candidate;
            break;
        }
        failure = socketError(where);
        close(candidate);
    }
    freeaddrinfo(found);
    if (socket_ < 0) throw tools::ToolError(failure);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // With port 0 the system picks a port; getsockname reads back the one actually bound, so port_
    // reports it.
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        char service[16];
        if (getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, nullptr, 0, service, sizeof service,
                        NI_NUMERICSERV) == 0)
            port_ = std::uint16_t(std::atoi(service));
    }
    // The stop pipe lets the destructor wake the worker out of poll; on failure the socket is
    // closed here, as the destructor does not run.
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
        const std::string reason = socketError(where);
        close(socket_);
        throw tools::ToolError(reason);
    }
    // The worker starts last, once socket_ and stopPipe_ are set, since receive() reads them.
    worker_ = std::thread([this] { receive(); });
}

OscRemote::~OscRemote() {
    const char stop = 1;
    // The worker wakes on the pipe and ends; nothing it waits for can hang.
    while (write(stopPipe_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    // The join comes before the closes, so the worker never polls or reads a closed descriptor.
    worker_.join();
    close(stopPipe_[0]);
    close(stopPipe_[1]);
    close(socket_);
}

std::vector<RemoteCommand> OscRemote::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RemoteCommand> commands;
    // Swapping hands over the whole queue and leaves it empty, holding the lock only briefly.
    commands.swap(queue_);
    if (dropped_) {
        // The drop count becomes one Problem at the end of the batch and starts again from 0.
        commands.push_back(problem(std::to_string(dropped_) + " OSC messages dropped: more came than were used"));
        dropped_ = 0;
    }
    return commands;
}

void OscRemote::receive() {
    // One buffer of the largest datagram size, so recv never truncates a datagram.
    std::vector<unsigned char> buffer(kMaxDatagram);
    for (;;) {
        pollfd watched[2] = {{socket_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        // poll waits without a timeout; an interrupted wait is resumed, and any other error ends
        // the worker.
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on the stop pipe ends the worker, even with datagrams still waiting.
        if (watched[1].revents) return;
        if (!(watched[0].revents & (POLLIN | POLLERR))) continue;
        // MSG_DONTWAIT so recv never blocks the loop if the datagram poll reported is no longer
        // there.
        const ssize_t size = recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (size < 0) continue;  // a datagram gone (EAGAIN) or an ICMP error: nothing to do
        // Decoding runs outside the lock, so take() on the other thread only waits while the
        // commands are appended.
        std::vector<RemoteCommand> commands = decodeOscPacket(buffer.data(), std::size_t(size));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (RemoteCommand& command : commands) {
                // Past kMaxQueued, commands are counted instead of queued, so a flood of datagrams
                // cannot grow the queue without bound; take() reports the count.
                if (queue_.size() < kMaxQueued)
                    queue_.push_back(std::move(command));
                else
                    ++dropped_;
            }
        }
        // wake_ runs on the worker thread, after the lock is released, once per datagram.
        if (wake_) wake_();
    }
}

}  // namespace orin::live
