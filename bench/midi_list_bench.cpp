// list_midi_ports runs on the main thread every second; budget 5 ms median.
// Measures it over JACK (in the order the application offers sources) with a
// server and a peer, and with no server at all.
// Prints one line per case: name, runs, median and p99 in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/midi/midi_bridge.h"
#include "host/midi/source_order.h"
#include "host/midi/system_service.h"
#include "tests/host/midi/jack_server.h"

namespace {

using namespace quavrix::midi;

void measure(const char* name, midi_bridge& bridge, int runs) {
    std::vector<double> micros;
    std::size_t ports = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ports = bridge.list_midi_ports().size();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    const double first = micros.front();
    std::sort(micros.begin(), micros.end());
    std::printf("%-28s runs=%d ports=%zu first=%.0fus median=%.1fus p99=%.1fus\n", name, runs, ports, first,
                micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::stoi(argv[1]) : 500;
    {
        testing::jack_server server;
        testing::jack_peer peer("BenchKeys", "out");
        midi_bridge bridge(make_ordered_service(make_jack_service()), [](std::array<std::uint8_t, 3>) {});
        measure("list_midi_ports jack", bridge, runs);
        bridge.connect_midi(0);
        measure("list_midi_ports jack+conn", bridge, runs);
    }
    ::setenv("JACK_DEFAULT_SERVER", ("quavrix-bench-absent-" + std::to_string(::getpid())).c_str(), 1);
    midi_bridge bridge(make_ordered_service(make_jack_service()), [](std::array<std::uint8_t, 3>) {});
    measure("list_midi_ports no server", bridge, runs);
    return 0;
}
