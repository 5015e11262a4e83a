// The order of sources, through the bridge over a scripted service that
// lists ports the way RtMidi names them on ALSA.
#include "host/midi/source_order.h"

#include <gtest/gtest.h>

#include "host/midi/midi_bridge.h"
#include "tests/host/midi/fake_service.h"
#include "tests/host/midi/recording_sink.h"

namespace quavrix::midi {
namespace {

using testing::event;
using testing::fake_script;
using testing::fake_service;
using testing::recording_sink;

// Five sources in enumeration order: index 0 loopback, 1 device, 2 unnamed, 3 own, 4 device. The
// bridge offers devices first, then loopback, then own, keeping the enumeration order within each
// rank, so the list is sources 1, 4, 0, 3, and the unnamed source 2 is left off it.
TEST(source_order, an_alsa_desktop_offers_the_keyboard_first) {
    auto script = std::make_shared<fake_script>();
    // As the sequencer enumerates them: by client number.
    script->sources = {
        "Midi Through:Midi Through Port-0 14:0",
        "USB Keyboard:USB Keyboard MIDI 1 24:0",
        std::nullopt,
        "Quavrix:quavrix-midi 128:0",
        "Digital Piano:Digital Piano MIDI 1 28:0",
    };
    recording_sink sink;
    midi_bridge bridge(make_ordered_service(std::make_unique<fake_service>(script)), sink.sink());
    EXPECT_EQ(bridge.list_midi_ports(),
              (std::vector<std::string>{"USB Keyboard:USB Keyboard MIDI 1 24:0",
                                        "Digital Piano:Digital Piano MIDI 1 28:0",
                                        "Midi Through:Midi Through Port-0 14:0", "Quavrix:quavrix-midi 128:0"}));

    // {index in the offered order, source opened, name answered}
    const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> rows{
        {0, 1, "USB Keyboard:USB Keyboard MIDI 1 24:0"},
        {1, 4, "Digital Piano:Digital Piano MIDI 1 28:0"},
        {2, 0, "Midi Through:Midi Through Port-0 14:0"},
        {3, 3, "Quavrix:quavrix-midi 128:0"},
        {4, 2, ""},
    };
    // Each offered index opens the source it maps to exactly once over the whole loop; index 4,
    // past the four listed names, still reaches the unnamed source 2 and answers an empty name.
    for (const auto& [index, source, name] : rows) {
        EXPECT_EQ(bridge.connect_midi(index), name) << index;
        EXPECT_EQ(script->open_on(source), 1u) << index;
    }
    // There are five sources, so index 5 is the first out of range and comes back as an error
    // rather than a name.
    EXPECT_EQ(bridge.connect_midi(5), std::unexpected(std::string("Port index out of range")));

    ASSERT_EQ(bridge.connect_midi(0), "USB Keyboard:USB Keyboard MIDI 1 24:0");
    // Source 1 is the keyboard offered at index 0, so its note reaches the sink unchanged.
    script->play(1, {0x90, 0x3C, 0x64});
    EXPECT_EQ(sink.events(), (std::vector<event>{{0x90, 0x3C, 0x64}}));

    // The keyboard unplugged and plugged in again: first once more.
    script->sources.erase(script->sources.begin() + 1);
    // With the keyboard gone the sources are Through, unnamed, Quavrix, Piano, and the one
    // remaining device leads; erasing position 3 next removes the piano, which leaves loopback
    // ahead of own.
    EXPECT_EQ(bridge.list_midi_ports().front(), "Digital Piano:Digital Piano MIDI 1 28:0");
    script->sources.erase(script->sources.begin() + 3);
    EXPECT_EQ(bridge.list_midi_ports().front(), "Midi Through:Midi Through Port-0 14:0");
    // Appended last, the keyboard still leads because rank outweighs enumeration position.
    script->sources.push_back("USB Keyboard:USB Keyboard MIDI 1 24:0");
    EXPECT_EQ(bridge.list_midi_ports().front(), "USB Keyboard:USB Keyboard MIDI 1 24:0");
}

// A bare name with no port part and an empty name both rank as devices, and the through port seen
// behind another client's prefix still ranks as loopback; only a missing name is unnamed.
TEST(source_order, ranks_names_from_every_service) {
    const std::vector<std::pair<std::optional<std::string>, source_rank>> rows{
        {"USB Keyboard:USB Keyboard MIDI 1 24:0", source_rank::device},
        {"Midi Through:Midi Through Port-0 14:0", source_rank::loopback},
        {"Quavrix:quavrix-midi 129:0", source_rank::own},
        // JACK, PipeWire's JACK and a2jmidid
        {"QuavrixPeer:keys", source_rank::device},
        {"Quavrix-01:quavrix-midi", source_rank::own},
        {"Midi-Bridge:Midi Through:(capture_0) Midi Through Port-0", source_rank::loopback},
        {"Midi-Bridge:USB Keyboard:(capture_0) USB Keyboard MIDI 1", source_rank::device},
        {"a2j:Midi Through [14] (capture): Midi Through Port-0", source_rank::loopback},
        {"Quavrix", source_rank::device},
        {"", source_rank::device},
        {std::nullopt, source_rank::unnamed},
    };
    for (const auto& [name, rank] : rows) EXPECT_EQ(rank_source(name), rank) << name.value_or("(unnamed)");
}

}  // namespace
}  // namespace quavrix::midi
