// The bridge over PipeWire's JACK, as on a desktop without jackd: the test
// runs with PipeWire's libjack (see CMakeLists.txt) and a PipeWire daemon of
// its own, which leaves nothing in /dev/shm for a JACK server to be found by.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "host/midi/jack_input.h"
#include "host/midi/midi_bridge.h"
#include "host/midi/source_order.h"
#include "host/midi/system_service.h"
#include "tests/host/midi/jack_server.h"
#include "tests/host/midi/jack_writer.h"
#include "tests/host/midi/recording_sink.h"

namespace quavrix::midi {
namespace {

using testing::child_process;
using testing::event;
using testing::jack_writer;
using testing::recording_sink;
namespace fs = std::filesystem;

// A guard against a hang, not a timing requirement.
template <typename Done>
bool wait_until(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(pipewire_jack, is_found_without_dev_shm_and_never_silenced) {
    if (!fs::exists("/usr/bin/pipewire") || !fs::exists(QUAVRIX_PIPEWIRE_JACK_DIR))
        GTEST_SKIP() << "no PipeWire or no PipeWire JACK";
    char runtime[] = "/tmp/quavrix-pw-XXXXXX";
    ASSERT_NE(::mkdtemp(runtime), nullptr);
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    ::unsetenv("JACK_DEFAULT_SERVER");

    std::optional<child_process> daemon;  // outlives the bridge
    recording_sink sink;
    auto bridge = std::make_unique<midi_bridge>(make_ordered_service(make_jack_service()), sink.sink());
    EXPECT_TRUE(bridge->list_midi_ports().empty()) << "no server yet";

    daemon.emplace(std::vector<std::string>{"/usr/bin/pipewire"}, true);
    ASSERT_TRUE(wait_until([&] { return fs::exists(fs::path(runtime) / "pipewire-0"); }));
    jack_writer writer("PwKeys", "out");
    EXPECT_FALSE(jack_socket_visible()) << "the premise: nothing of JACK's in /dev/shm";
    // Polled as the page polls: the server that came up is found.
    ASSERT_TRUE(wait_until([&] { return bridge->list_midi_ports() == std::vector<std::string>{"PwKeys:out"}; }));

    ASSERT_EQ(bridge->connect_midi(0), "PwKeys:out");
    writer.send({0xF0, 0x01, 0x02});
    writer.send({0x90, 0x3C, 0x64});
    writer.send({0x80, 0x3C, 0xF8, 0x00});
    EXPECT_TRUE(wait_until([&] { return sink.count() >= 2; }));
    EXPECT_EQ(sink.events(), (std::vector<event>{{0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}}));
    bridge.reset();
    daemon.reset();
    fs::remove_all(runtime);
}

}  // namespace
}  // namespace quavrix::midi
