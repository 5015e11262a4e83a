// The three commands and forwarding, through the service seam.
#include "host/midi/midi_bridge.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/host/midi/fake_service.h"
#include "tests/host/midi/recording_sink.h"

namespace quavrix::midi {
namespace {

using testing::event;
using testing::fake_script;
using testing::fake_service;
using testing::recording_sink;
using bytes = std::vector<std::uint8_t>;

const bytes note_on{0x90, 0x3C, 0x64};

// script is shared with the fake service, so a test can change sources, set failures and play
// buffers after the bridge has taken the service; it is declared first so it exists before bridge.
struct bridge_fixture : ::testing::Test {
    std::shared_ptr<fake_script> script = std::make_shared<fake_script>();
    recording_sink sink;
    midi_bridge bridge{std::make_unique<fake_service>(script), sink.sink()};

    // The nullopt entry is a source without a name.
    void SetUp() override { script->sources = {"Keys A", std::nullopt, "Keys C"}; }
};

TEST_F(bridge_fixture, lists_readable_names_while_connect_counts_every_source) {
    EXPECT_EQ(bridge.list_midi_ports(), (std::vector<std::string>{"Keys A", "Keys C"}));
    // The unnamed source still takes index 1, so list positions and indices differ.
    const std::vector<std::pair<std::uint64_t, std::string>> rows{{0, "Keys A"}, {1, ""}, {2, "Keys C"}};
    // connect_midi on the unnamed source answers with an empty name.
    for (const auto& [index, name] : rows) EXPECT_EQ(bridge.connect_midi(index), name) << index;

    // With no sources left the listing answers empty.
    script->sources.clear();
    EXPECT_TRUE(bridge.list_midi_ports().empty());
}

TEST_F(bridge_fixture, a_failing_connect_leaves_the_existing_connection_working) {
    struct row {
        std::uint64_t index;
        std::optional<open_error> failure;
        std::string text;
    };
    // Out of range is checked for the largest uint64 too, with no wrap to a valid index; each
    // open_error maps to its own text.
    const std::vector<row> rows{
        {3, std::nullopt, "Port index out of range"},
        {std::numeric_limits<std::uint64_t>::max(), std::nullopt, "Port index out of range"},
        {2, open_error::unavailable, "MIDI support could not be initialized"},
        {2, open_error::port_creation, "error creating MIDI input port"},
        {2, open_error::port_connection, "error connecting MIDI input port"},
    };
    ASSERT_EQ(bridge.connect_midi(0), "Keys A");
    for (const auto& r : rows) {
        script->next_failure = r.failure;
        EXPECT_EQ(bridge.connect_midi(r.index), std::unexpected(r.text)) << r.text;
        // After every failure, the one connection made on index 0 stays the only one open.
        EXPECT_EQ(script->open_count(), 1u) << r.text;
        EXPECT_EQ(script->open_on(0), 1u) << r.text;
    }
    EXPECT_EQ(script->created, 1);
    // The surviving connection still forwards.
    script->play(0, note_on);
    EXPECT_EQ(sink.events(), (std::vector<event>{{0x90, 0x3C, 0x64}}));
}

// A failure with nothing connected opens nothing.
TEST_F(bridge_fixture, failures_with_nothing_connected_stay_idle) {
    EXPECT_EQ(bridge.connect_midi(3), std::unexpected(std::string("Port index out of range")));
    script->next_failure = open_error::unavailable;
    EXPECT_EQ(bridge.connect_midi(0), std::unexpected(std::string("MIDI support could not be initialized")));
    EXPECT_EQ(script->open_count(), 0u);
}

TEST_F(bridge_fixture, connecting_again_replaces_the_connection) {
    ASSERT_TRUE(bridge.connect_midi(0));
    // Reconnecting the same index still leaves one open connection, and moving to index 2 closes
    // the one on 0.
    ASSERT_TRUE(bridge.connect_midi(0));
    EXPECT_EQ(script->open_count(), 1u);
    ASSERT_TRUE(bridge.connect_midi(2));
    EXPECT_EQ(script->open_count(), 1u);
    EXPECT_EQ(script->open_on(2), 1u);
    script->play(2, note_on);
    EXPECT_EQ(sink.count(), 1u);
}

TEST_F(bridge_fixture, disconnect_stops_forwarding_and_can_repeat) {
    // Disconnecting with nothing connected is allowed, as is disconnecting twice; a buffer played
    // afterwards reaches no sink.
    bridge.disconnect_midi();
    ASSERT_TRUE(bridge.connect_midi(0));
    bridge.disconnect_midi();
    bridge.disconnect_midi();
    EXPECT_EQ(script->open_count(), 0u);
    script->play(0, note_on);
    EXPECT_EQ(sink.count(), 0u);
}

TEST_F(bridge_fixture, a_throwing_sink_loses_only_that_message) {
    int calls = 0;
    // A second bridge on the same script; the fixture's bridge never connects, so only this one
    // receives the buffer. The first sink call throws, yet the second note in the same buffer
    // still reaches the sink, giving 2 calls.
    midi_bridge throwing(std::make_unique<fake_service>(script), [&](event) {
        if (++calls == 1) throw std::runtime_error("emit failed");
    });
    ASSERT_TRUE(throwing.connect_midi(0));
    script->play(0, {0x90, 0x3C, 0x64, 0x90, 0x3E, 0x64});
    EXPECT_EQ(calls, 2);
}

TEST(midi_bridge_forwarding, forwards_the_first_three_bytes_of_each_long_enough_message) {
    struct row {
        const char* name;
        std::vector<bytes> buffers;
        std::vector<event> events;
    };
    // Traced: running status 3E 64 has no status byte of its own, so the rest of that buffer is
    // dropped; a note cut at 90 3E is not finished by the next buffer's 64, while a sysex is
    // completed across buffers; F0 F7 is too short, and F0 01 F7 is exactly three bytes.
    const std::vector<row> rows{
        {"note-on", {{0x90, 0x3C, 0x64}}, {{144, 60, 100}}},
        {"note-off", {{0x80, 0x3C, 0x40}}, {{0x80, 0x3C, 0x40}}},
        {"note-off as velocity 0", {{0x90, 0x3C, 0x00}}, {{0x90, 0x3C, 0x00}}},
        {"pitch bend and song position", {{0xE0, 0x00, 0x40}, {0xF2, 0x10, 0x01}}, {{0xE0, 0x00, 0x40}, {0xF2, 0x10, 0x01}}},
        {"short messages", {{0xC0, 0x05}, {0xF8}, {0xD0, 0x10}, {0xF1, 0x10}, {0xF3, 0x01}, {0xFE}, {0xFF}}, {}},
        {"empty buffer", {{}}, {}},
        {"sysex cut to three", {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}, {{0xF0, 0x7E, 0x7F}}},
        {"sysex across buffers", {{0xF0, 0x7E}, {0x7F, 0x06}, {0x01, 0xF7}}, {{0xF0, 0x7E, 0x7F}}},
        {"sysex not yet ended", {{0xF0, 0x7E, 0x7F, 0x06}, {0x01}}, {}},
        {"sysex of two bytes", {{0xF0, 0xF7}}, {}},
        {"sysex of three bytes", {{0xF0, 0x01, 0xF7}}, {{0xF0, 0x01, 0xF7}}},
        {"two note-ons in one buffer", {{0x90, 0x3C, 0x64, 0x90, 0x40, 0x64}}, {{0x90, 0x3C, 0x64}, {0x90, 0x40, 0x64}}},
        {"running status ends the buffer", {{0x90, 0x3C, 0x64, 0x3E, 0x64}, {0x90, 0x40, 0x64}}, {{0x90, 0x3C, 0x64}, {0x90, 0x40, 0x64}}},
        {"stray data ends the buffer", {{0x3C, 0x64, 0x90, 0x3C, 0x64}}, {}},
        {"message past its buffer", {{0x90, 0x3C, 0x64, 0x90, 0x3E}, {0x64}}, {{0x90, 0x3C, 0x64}}},
        {"status alone", {{0x90}}, {}},
        {"messages after a sysex's end", {{0xF0, 0x01, 0x02, 0xF7, 0x90, 0x3C, 0x64}}, {{0xF0, 0x01, 0x02}, {0x90, 0x3C, 0x64}}},
        {"unfinished sysex dropped by the next status", {{0xF0, 0x01, 0x02}, {0x90, 0x3C, 0x64}}, {{0x90, 0x3C, 0x64}}},
        {"clock inside a sysex", {{0xF0, 0x01, 0xF8, 0x02, 0xF7}}, {{0xF0, 0x01, 0x02}}},
        {"clock inside a note", {{0x90, 0x41, 0xF8, 0x00}}, {{0x90, 0x41, 0x00}}},
        {"real-time bytes right after the status", {{0x90, 0xFE, 0xFF, 0x41, 0x64}}, {{0x90, 0x41, 0x64}}},
        {"unfinished sysex then notes in one buffer", {{0xF0, 0x01, 0x02, 0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}},
         {{0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}}},
        {"unfinished note dropped by the next status", {{0x90, 0x3C, 0x80, 0x3C, 0x40}}, {{0x80, 0x3C, 0x40}}},
        {"stray end of sysex", {{0xF7, 0x90, 0x3C, 0x64}}, {{0x90, 0x3C, 0x64}}},
    };
    // Each row gets its own script, sink and bridge, so an unfinished sysex or note never carries
    // into the next row.
    for (const auto& r : rows) {
        auto script = std::make_shared<fake_script>();
        script->sources = {"Keys"};
        recording_sink sink;
        midi_bridge bridge(std::make_unique<fake_service>(script), sink.sink());
        ASSERT_TRUE(bridge.connect_midi(0));
        // All buffers of a row go to source 0, and the sink's whole record is compared at the end.
        for (const auto& buffer : r.buffers) script->play(0, buffer);
        EXPECT_EQ(sink.events(), r.events) << r.name;
    }
}

}  // namespace
}  // namespace quavrix::midi
