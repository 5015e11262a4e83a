// A MIDI thread delivering without pause while the main thread connects,
// replaces and disconnects: once disconnect_midi has returned, nothing more
// may arrive. Run under ASan here and under TSan in the _tsan binary.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/midi/midi_bridge.h"
#include "tests/host/midi/fake_service.h"
#include "tests/host/midi/recording_sink.h"

namespace quavrix::midi {
namespace {

using testing::fake_script;
using testing::fake_service;
using testing::recording_sink;

// Waits, without bounding the time as a test condition, until `done`; a hang
// is caught by ctest's timeout.
template <class Predicate>
void wait_for(Predicate done) {
    while (!done()) std::this_thread::yield();
}

TEST(forwarding_race, nothing_is_forwarded_after_disconnect_returns) {
    auto script = std::make_shared<fake_script>();
    script->sources = {"Keys"};
    recording_sink sink;
    midi_bridge bridge(std::make_unique<fake_service>(script), sink.sink());

    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> plays{0};
    std::thread midi_thread([&] {
        while (running) {
            script->play(0, {0x90, 0x3C, 0x64, 0xF0, 0x01});
            script->play(0, {0x02, 0xF7, 0x80, 0x3C, 0x00});
            ++plays;
        }
    });

    for (int round = 0; round < 100; ++round) {
        const auto before = sink.count();
        ASSERT_TRUE(bridge.connect_midi(0));
        ASSERT_TRUE(bridge.connect_midi(0));  // replaced while delivering
        wait_for([&] { return sink.count() > before; });
        bridge.disconnect_midi();

        const auto after = sink.count();
        const auto seen = plays.load();
        wait_for([&] { return plays.load() >= seen + 3; });
        ASSERT_EQ(sink.count(), after) << "round " << round;
    }
    running = false;
    midi_thread.join();
}

}  // namespace
}  // namespace quavrix::midi
