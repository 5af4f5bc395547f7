// Remote control of orin-live over OSC (Open Sound Control, UDP): a
// controller or another program sets parameters, loads looks, pauses and
// records. A worker thread receives the datagrams, decodes them with
// Debian's liblo and queues what they ask for; the GL thread takes the
// queue between frames (take()), where changing the plugin's parameters is
// safe. A message that cannot be used is queued as a problem to tell, never
// a failure of the run.
//
//   /orin/param/<Name> <value>   a parameter: Name as shown ("Mask Source"),
//                                with '_' or '-' for the spaces or URL-style
//                                %20, any case, or as registered; the value
//                                a number, a string (an option's label) or
//                                true/false
//   /orin/look <file>            load a look file
//   /orin/input <path>           play another video, picture or folder
//   /orin/pause [0|1]            pause (1), resume (0), or toggle (none)
//   /orin/record [0|1]           start (1) or stop (0) recording, or toggle
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orin::live {

// One thing an OSC message asks for.
struct RemoteCommand {
    enum class Kind { Parameter, Look, Input, Pause, Record, Problem };
    Kind kind = Kind::Problem;
    std::string name;   // Parameter: the name from the address, %XX decoded
    std::string value;  // Parameter: the value as text; Look, Input: the path; Problem: what is wrong
    int flag = -1;      // Pause, Record: 1 on, 0 off, -1 toggle
};

// The commands one UDP datagram holds: a message, or a bundle of them (its
// time tag is not waited for: everything is done at once). What cannot be
// decoded or used is a Problem naming the address.
std::vector<RemoteCommand> decodeOscPacket(const void* data, std::size_t size);

class OscRemote {
public:
    // Listens on UDP `host`:`port` (port 0: any free one). `wake` is called
    // on the worker after each datagram, to wake a GL thread that waits for
    // events. Throws tools::ToolError when the address cannot be used (a
    // port taken, a host that is none of this machine's).
    OscRemote(const std::string& host, std::uint16_t port, std::function<void()> wake);
    ~OscRemote();
    OscRemote(const OscRemote&) = delete;
    OscRemote& operator=(const OscRemote&) = delete;

    // The port listened on ("osc.udp://127.0.0.1:9000/" is where to send).
    std::uint16_t port() const { return port_; }
    const std::string& host() const { return host_; }

    // What arrived since the last call, in order. When more than kMaxQueued
    // wait, the newest are dropped and one Problem says how many.
    std::vector<RemoteCommand> take();

    static constexpr std::size_t kMaxQueued = 1024;

private:
    void receive();

    std::string host_;
    std::uint16_t port_ = 0;
    int socket_ = -1;
    int stopPipe_[2] = {-1, -1};  // written to stop the worker
    std::function<void()> wake_;
    std::mutex mutex_;
    std::vector<RemoteCommand> queue_;
    std::size_t dropped_ = 0;
    std::thread worker_;  // last: starts once everything it uses exists
};

}  // namespace orin::live
