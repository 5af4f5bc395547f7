// orin-live's OSC remote control: datagrams as controllers send them
// (made with liblo, as they would be) decode into what they ask for, a
// datagram that cannot be used becomes one problem to tell (never a
// crash), and the receiver takes them on the loopback.
#include <lo/lo.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/common/ToolError.h"
#include "tools/live/OscRemote.h"

namespace orin::live {
namespace {

using ::testing::HasSubstr;
using Kind = RemoteCommand::Kind;

// The datagram liblo sends for `message` at `path`.
std::vector<unsigned char> datagram(const char* path, lo_message message) {
    // lo_message_length gives the exact size of the message serialised under this path, so
    // lo_message_serialise fills the buffer completely; the nullptr only skips getting the written
    // size back.
    std::vector<unsigned char> bytes(lo_message_length(message, path));
    lo_message_serialise(message, path, bytes.data(), nullptr);
    // The helper frees the message it is given, so each caller passes a freshly built one, such as
    // datagram(path, floatMessage(0.1f)), and does not touch it again.
    lo_message_free(message);
    return bytes;
}

lo_message floatMessage(float value) {
    lo_message m = lo_message_new();
    lo_message_add_float(m, value);
    return m;
}
lo_message intMessage(int value) {
    lo_message m = lo_message_new();
    lo_message_add_int32(m, value);
    return m;
}
lo_message stringMessage(const char* value) {
    lo_message m = lo_message_new();
    lo_message_add_string(m, value);
    return m;
}
lo_message trueMessage() {
    lo_message m = lo_message_new();
    lo_message_add_true(m);
    return m;
}
lo_message emptyMessage() { return lo_message_new(); }
// A blob argument, which no address takes: a parameter that carries one must come out as a
// problem.
lo_message blobMessage() {
    lo_message m = lo_message_new();
    const char bytes[4] = {1, 2, 3, 4};
    lo_blob blob = lo_blob_new(sizeof bytes, bytes);
    lo_message_add_blob(m, blob);
    lo_blob_free(blob);
    return m;
}
// Two arguments where a parameter takes exactly one.
lo_message twoFloats() {
    lo_message m = lo_message_new();
    lo_message_add_float(m, 0.1f);
    lo_message_add_float(m, 0.2f);
    return m;
}

// A float's value comes back as text that keeps full single precision: 0.3f gives "0.300000012",
// while 0.125f is exact in binary and stays "0.125". %20 in the path becomes a space in the name,
// and underscores and hyphens are kept as they are.
TEST(OscRemote, MessagesDecodeIntoWhatTheyAskFor) {
    const struct {
        const char* path;
        // Lambdas without captures convert to this plain function pointer, so each case builds its
        // message only when the loop reaches it.
        lo_message (*message)();
        Kind kind;
        const char* name;
        const char* value;
        // -1 when the message carries no on/off value; otherwise the 0 or 1 it sent, whether as an
        // int32 or a float (1.0f gives 1).
        int flag;
    } cases[] = {
        {"/orin/param/Size", [] { return floatMessage(0.125f); }, Kind::Parameter, "Size", "0.125", -1},
        {"/orin/param/Mask_Source", [] { return stringMessage("Luma Key"); }, Kind::Parameter, "Mask_Source",
         "Luma Key", -1},
        {"/orin/param/Mask%20Source", [] { return intMessage(1); }, Kind::Parameter, "Mask Source", "1", -1},
        {"/orin/param/body-tint", [] { return floatMessage(0.3f); }, Kind::Parameter, "body-tint", "0.300000012",
         -1},
        {"/orin/param/Freeze", trueMessage, Kind::Parameter, "Freeze", "true", -1},
        {"/orin/look", [] { return stringMessage("looks/club-camera.txt"); }, Kind::Look, "",
         "looks/club-camera.txt", -1},
        {"/orin/input", [] { return stringMessage("clip.mp4"); }, Kind::Input, "", "clip.mp4", -1},
        {"/orin/pause", emptyMessage, Kind::Pause, "", "", -1},
        {"/orin/pause", [] { return intMessage(1); }, Kind::Pause, "", "", 1},
        {"/orin/record", [] { return intMessage(0); }, Kind::Record, "", "", 0},
        {"/orin/record", [] { return floatMessage(1.0f); }, Kind::Record, "", "", 1},
    };
    // Every usable message decodes to exactly one command. The path is streamed into each failure
    // so the failing case can be told apart.
    for (const auto& c : cases) {
        const std::vector<unsigned char> bytes = datagram(c.path, c.message());
        const std::vector<RemoteCommand> commands = decodeOscPacket(bytes.data(), bytes.size());
        ASSERT_EQ(commands.size(), 1u) << c.path;
        // On a wrong kind, the value is printed too, because a Problem carries its reason there.
        EXPECT_EQ(commands[0].kind, c.kind) << c.path << ": " << commands[0].value;
        EXPECT_EQ(commands[0].name, c.name) << c.path;
        EXPECT_EQ(commands[0].value, c.value) << c.path;
        EXPECT_EQ(commands[0].flag, c.flag) << c.path;
    }
}

TEST(OscRemote, WhatCannotBeUsedIsOneProblemToTell) {
    const struct {
        const char* path;
        lo_message (*message)();
        // Only a substring of the reason is checked, so the wording around it can change.
        const char* problem;
    } cases[] = {
        {"/orin/param/", [] { return floatMessage(1); }, "no parameter name"},
        {"/orin/param/Size", emptyMessage, "needs one value"},
        {"/orin/param/Size", twoFloats, "needs one value"},
        {"/orin/param/Size", blobMessage, "needs one value"},
        {"/orin/look", [] { return intMessage(3); }, "needs one string"},
        {"/orin/look", [] { return stringMessage(""); }, "the file name is empty"},
        {"/orin/pause", [] { return intMessage(2); }, "takes 0, 1 or nothing"},
        {"/orin/record", [] { return stringMessage("yes"); }, "takes 0, 1 or nothing"},
        {"/orin/quit", emptyMessage, "unknown address /orin/quit"},
        {"/other/param/Size", [] { return floatMessage(1); }, "unknown address"},
    };
    // An unusable message still yields exactly one command, of kind Problem, and not an empty
    // result or an exception.
    for (const auto& c : cases) {
        const std::vector<unsigned char> bytes = datagram(c.path, c.message());
        const std::vector<RemoteCommand> commands = decodeOscPacket(bytes.data(), bytes.size());
        ASSERT_EQ(commands.size(), 1u) << c.path;
        EXPECT_EQ(commands[0].kind, Kind::Problem) << c.path;
        EXPECT_THAT(commands[0].value, HasSubstr(c.problem)) << c.path;
    }

    // Bytes that are no OSC at all, cut messages, broken bundles.
    const std::vector<unsigned char> good = datagram("/orin/param/Size", floatMessage(0.1f));
    // The third entry is the good datagram without its last four bytes, which hold its float
    // argument. The last two start like a bundle but are not a complete one.
    const std::vector<std::vector<unsigned char>> garbage = {
        {},
        {'h', 'e', 'l', 'l', 'o'},
        std::vector<unsigned char>(good.begin(), good.end() - 4),
        {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0},
        {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x7f, 0xff, 0xff, 0xfc},
    };
    // Only the last command is required to be a Problem: a decoder may give commands before it
    // meets the damage, but it must not return nothing.
    for (const auto& bytes : garbage) {
        const std::vector<RemoteCommand> commands = decodeOscPacket(bytes.data(), bytes.size());
        ASSERT_FALSE(commands.empty()) << bytes.size() << " bytes";
        EXPECT_EQ(commands.back().kind, Kind::Problem) << bytes.size() << " bytes";
    }
}

TEST(OscRemote, ABundleGivesEachOfItsMessagesInOrder) {
    // The bundle takes ownership of each message added to it, and lo_bundle_free_recursive frees
    // them together with the bundle.
    lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_bundle_add_message(bundle, "/orin/param/Palette", stringMessage("Gold"));
    lo_bundle_add_message(bundle, "/orin/pause", emptyMessage());
    std::vector<unsigned char> bytes(lo_bundle_length(bundle));
    lo_bundle_serialise(bundle, bytes.data(), nullptr);
    lo_bundle_free_recursive(bundle);
    const std::vector<RemoteCommand> commands = decodeOscPacket(bytes.data(), bytes.size());
    // One command per message, in the order they were added to the bundle.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].kind, Kind::Parameter);
    EXPECT_EQ(commands[0].value, "Gold");
    EXPECT_EQ(commands[1].kind, Kind::Pause);
}

// Waits (bounded) for `count` commands to arrive.
std::vector<RemoteCommand> collect(OscRemote& remote, std::size_t count) {
    // Up to 500 rounds of 10 ms, about five seconds. After that it returns whatever has arrived,
    // so a lost datagram fails the size check instead of hanging the test.
    std::vector<RemoteCommand> all;
    for (int i = 0; i < 500 && all.size() < count; ++i) {
        for (RemoteCommand& command : remote.take()) all.push_back(std::move(command));
        // Sleeps only while commands are still missing, so a complete set returns at once.
        if (all.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return all;
}

TEST(OscRemote, TheReceiverTakesMessagesOnTheLoopback) {
    std::atomic<int> wakes{0};
    // Port 0 lets the system pick a free port, and port() then reports it. The wake counter is
    // atomic because the callback may run off the test's thread.
    OscRemote remote("127.0.0.1", 0, [&] { ++wakes; });
    ASSERT_NE(remote.port(), 0) << "port 0 picks a free one and tells it";
    lo_address target = lo_address_new("127.0.0.1", std::to_string(remote.port()).c_str());
    ASSERT_NE(target, nullptr);
    // lo_send returns the number of bytes sent, so a value above 0 means the datagram went out.
    // /orin/nothing with no arguments is the bad message placed between two good ones.
    EXPECT_GT(lo_send(target, "/orin/param/Size", "f", 0.125f), 0);
    EXPECT_GT(lo_send(target, "/orin/nothing", ""), 0);
    EXPECT_GT(lo_send(target, "/orin/record", "i", 1), 0);
    lo_address_free(target);

    const std::vector<RemoteCommand> commands = collect(remote, 3);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].kind, Kind::Parameter);
    EXPECT_EQ(commands[0].value, "0.125");
    EXPECT_EQ(commands[1].kind, Kind::Problem) << "a bad message between good ones is told, and the rest go on";
    EXPECT_EQ(commands[2].kind, Kind::Record);
    // Read only after all three commands were collected. The problem datagram counts as a wake
    // too, which gives 3.
    EXPECT_EQ(wakes.load(), 3) << "the GL thread is woken for each datagram";

    // A port in use is refused with the address in the message.
    try {
        // A second receiver on the same address and port must throw. If it does not, ADD_FAILURE
        // records that and the test goes on.
        OscRemote second("127.0.0.1", remote.port(), nullptr);
        ADD_FAILURE() << "two receivers on one port";
    } catch (const tools::ToolError& error) {
        EXPECT_THAT(error.what(),
                    HasSubstr("cannot listen for OSC on 127.0.0.1 port " + std::to_string(remote.port())));
    }
}

}  // namespace
}  // namespace orin::live
