// The bridge over a real JACK server with a real MIDI peer.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <chrono>
#include <optional>
#include <thread>

#include "host/midi/midi_bridge.h"
#include "host/midi/system_service.h"
#include "tests/host/midi/jack_server.h"
#include "tests/host/midi/jack_writer.h"
#include "tests/host/midi/recording_sink.h"

namespace quavrix::midi {
namespace {

using testing::event;
using testing::jack_peer;
using testing::jack_server;
using testing::jack_writer;
using testing::recording_sink;

// Our own input ports as the JACK graph shows them, with their connections.
std::vector<std::pair<std::string, std::vector<std::string>>> quavrix_ports() {
    // Opens a separate client with JackNoStartServer, so inspecting never starts a server and
    // throws when none runs. The pattern is a regular expression on full port names, matching an
    // input MIDI port named quavrix-midi on any client; both lists come back null when empty and
    // are released with jack_free.
    jack_client_t* client = jack_client_open("quavrix-test-inspect", JackNoStartServer, nullptr);
    if (!client) throw std::runtime_error("no JACK server");
    std::vector<std::pair<std::string, std::vector<std::string>>> result;
    if (const char** ports = jack_get_ports(client, ":quavrix-midi$", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
        for (const char** port = ports; *port; ++port) {
            std::vector<std::string> peers;
            if (const char** links = jack_port_get_all_connections(client, jack_port_by_name(client, *port))) {
                for (const char** link = links; *link; ++link) peers.emplace_back(*link);
                jack_free(links);
            }
            result.emplace_back(*port, peers);
        }
        jack_free(ports);
    }
    jack_client_close(client);
    return result;
}

// Polls every 5 ms until at least `count` events are recorded or 20 s have passed; it never fails
// by itself, so a shortfall shows in the assertion that follows.
void wait_for_events(recording_sink& sink, std::size_t count) {
    // A guard against a hang, not a timing requirement.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sink.count() < count && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Members are built in order, so the server has exported its name before make_jack_service runs,
// and destroyed in reverse, so the bridge goes before its server.
class jack_midi : public ::testing::Test {
protected:
    jack_server server;
    recording_sink sink;
    std::unique_ptr<midi_bridge> bridge =
        std::make_unique<midi_bridge>(make_jack_service(), sink.sink());
};

TEST_F(jack_midi, lists_the_peer_connects_and_delivers_its_messages_in_order) {
    EXPECT_TRUE(bridge->list_midi_ports().empty());
    jack_peer peer("QuavrixPeer", "keys");
    ASSERT_EQ(bridge->list_midi_ports(), std::vector<std::string>{"QuavrixPeer:keys"});
    // With one port listed, index 1 is out of range, and the failed connect leaves no port of ours
    // in the graph.
    EXPECT_EQ(bridge->connect_midi(1), std::unexpected(std::string("Port index out of range")));
    EXPECT_TRUE(quavrix_ports().empty());

    ASSERT_EQ(bridge->connect_midi(0), "QuavrixPeer:keys");
    // The peer's library refuses several messages in one event, so mixed
    // buffers are left to the unit tests; a sysex split in two is possible.
    for (const char* hex : {"90 3c 64", "c0 05", "f8", "f0 7e 7f 06 01 f7", "80 3c 40", "f0 41 10",
                            "42 12 f7", "90 40 64", "90 3c 00"})
        peer.send(hex);
    // Nine events give six: c0 05 and f8 are too short to forward, the whole sysex is cut to its
    // first three bytes, and the split sysex yields F0 41 10 once and nothing for its second half.
    wait_for_events(sink, 6);
    EXPECT_EQ(sink.events(), (std::vector<event>{{0x90, 0x3C, 0x64}, {0xF0, 0x7E, 0x7F}, {0x80, 0x3C, 0x40},
                                                 {0xF0, 0x41, 0x10}, {0x90, 0x40, 0x64}, {0x90, 0x3C, 0x00}}));
}

// Each row is one JACK event as a raw writer sends it, and what must have
// arrived once it is through (before anything later is sent, so a message
// held back waits for nothing and fails the row).
TEST_F(jack_midi, hostile_feeds_lose_no_note_and_leave_none_stuck) {
    jack_writer writer("RawKeys", "out");
    ASSERT_EQ(bridge->connect_midi(0), writer.port_name());
    struct row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<event> events;
    };
    // Traced: the unended sysex is dropped by the next status byte, so its note arrives; a lone F7
    // is ignored; clock bytes are removed and the note around them kept whole; F0 01 drops the
    // unfinished 80 40 and is itself dropped by the next row's 80.
    const std::vector<row> rows{
        {"a sysex that never ends", {0xF0, 0x01, 0x02}, {}},
        {"notes after it", {0x90, 0x3C, 0x64}, {{0x90, 0x3C, 0x64}}},
        {"the next note", {0x90, 0x40, 0x64}, {{0x90, 0x40, 0x64}}},
        {"a late end of sysex", {0xF7}, {}},
        {"a sysex and a note in one event", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0x80, 0x3C, 0x40},
         {{0xF0, 0x7E, 0x7F}, {0x80, 0x3C, 0x40}}},
        {"a clock inside a note", {0x90, 0x41, 0xF8, 0x64}, {{0x90, 0x41, 0x64}}},
        {"a clock inside its release", {0x90, 0x41, 0xF8, 0x00}, {{0x90, 0x41, 0x00}}},
        {"a sysex started inside a note", {0x80, 0x40, 0xF0, 0x01}, {}},
        {"and the release that ends it", {0x80, 0x40, 0x00}, {{0x80, 0x40, 0x00}}},
        {"two messages with sensing between", {0x90, 0x30, 0x50, 0xFE, 0x80, 0x30, 0x00},
         {{0x90, 0x30, 0x50}, {0x80, 0x30, 0x00}}},
    };
    std::vector<event> expected;
    for (const auto& r : rows) {
        writer.send(r.bytes);
        expected.insert(expected.end(), r.events.begin(), r.events.end());
        // A row that expects nothing returns from the wait at once, so it checks only what has
        // arrived by then; the next row's exact comparison catches anything later.
        wait_for_events(sink, expected.size());
        ASSERT_EQ(sink.events(), expected) << r.name;
    }
}

TEST_F(jack_midi, keeps_one_connection_and_leaves_nothing_behind) {
    jack_peer first("KeysOne", "out");
    jack_peer second("KeysTwo", "out");
    const auto names = bridge->list_midi_ports();
    ASSERT_EQ(names.size(), 2u);

    ASSERT_TRUE(bridge->connect_midi(0));
    // Replacing the connection must leave one input port of ours, linked only to the second peer.
    ASSERT_EQ(bridge->connect_midi(1), names[1]);
    auto ports = quavrix_ports();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].second, std::vector<std::string>{names[1]});

    bridge->disconnect_midi();
    // A second disconnect with nothing connected must still leave no port behind.
    bridge->disconnect_midi();
    EXPECT_TRUE(quavrix_ports().empty());
}

TEST(jack_midi_restart, follows_the_server_going_away_and_coming_back) {
    recording_sink sink;
    midi_bridge bridge(make_jack_service(), sink.sink());
    for (int life = 0; life < 2; ++life) {
        // The server sits in an optional so it can stop mid-life; each new server takes the same
        // pid-based name, so the bridge has to find it again.
        std::optional<jack_server> server(std::in_place);
        jack_peer peer("QuavrixPeer", "keys");
        EXPECT_EQ(bridge.list_midi_ports(), std::vector<std::string>{"QuavrixPeer:keys"}) << life;
        ASSERT_TRUE(bridge.connect_midi(0)) << life;
        peer.send("90 3c 64");
        // Counts are cumulative across lives, so life 1 waits for the second event.
        wait_for_events(sink, life + 1);
        EXPECT_EQ(sink.count(), life + 1u) << life;
        server.reset();
        EXPECT_TRUE(bridge.list_midi_ports().empty()) << life;
        bridge.disconnect_midi();
    }
}

TEST(jack_midi_absent, answers_empty_and_unavailable_without_printing) {
    ::setenv("JACK_DEFAULT_SERVER", ("quavrix-absent-" + std::to_string(::getpid())).c_str(), 1);
    midi_bridge bridge(make_jack_service(), [](event) {});
    ::testing::internal::CaptureStderr();
    for (int poll = 0; poll < 3; ++poll) EXPECT_TRUE(bridge.list_midi_ports().empty());
    EXPECT_EQ(bridge.connect_midi(0), std::unexpected(std::string("MIDI support could not be initialized")));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace quavrix::midi
