// A MIDI keyboard stand-in that floods: one JACK MIDI output port that, once
// something is connected to it, sends note messages at a fixed rate for a
// fixed time, paced by JACK's own frame clock (a scripted peer cannot keep
// 10,000 messages a second).
//
//   flood_peer [--client NAME] [--port NAME] [--rate PER_SECOND] [--seconds S]
//
// Message i of the run is the i-th of an on/off pair sequence: pair p = i / 2
// plays note 36 + p % 48; the on (0x90) carries velocity 1 + (p / 48) % 127,
// the off (0x80) velocity p % 128. Every message is thus checkable against
// its position, and the sequence always ends with nothing held.
//
// Prints "ready", "started <unix ms>" when the first message goes out, and
// "sent <count> <unix ms>" when the last has been handed to JACK; then stays
// until killed, so the receiver keeps its connection.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct flood {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::uint64_t total = 0;
    double rate = 0;
    double sample_rate = 48000;
    std::atomic<bool> go{false};
    std::uint64_t frames = 0;          // process thread only
    std::atomic<std::uint64_t> sent{0};
};

std::int64_t unix_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void message(std::uint64_t i, unsigned char out[3]) {
    const std::uint64_t pair = i / 2;
    const auto note = static_cast<unsigned char>(36 + pair % 48);
    if (i % 2 == 0) {
        out[0] = 0x90, out[1] = note, out[2] = static_cast<unsigned char>(1 + (pair / 48) % 127);
    } else {
        out[0] = 0x80, out[1] = note, out[2] = static_cast<unsigned char>(pair % 128);
    }
}

// Sends what the clock says is due by the end of this period, spread over
// its frames. A full buffer keeps the rest for the next period: nothing is
// counted that JACK did not take.
int process(jack_nframes_t nframes, void* arg) {
    auto& f = *static_cast<flood*>(arg);
    void* buffer = jack_port_get_buffer(f.port, nframes);
    jack_midi_clear_buffer(buffer);
    if (!f.go.load(std::memory_order_acquire)) return 0;
    std::uint64_t sent = f.sent.load(std::memory_order_relaxed);
    if (sent >= f.total) return 0;
    f.frames += nframes;
    std::uint64_t due = static_cast<std::uint64_t>(static_cast<double>(f.frames) * f.rate / f.sample_rate);
    if (due > f.total) due = f.total;
    const std::uint64_t now = due > sent ? due - sent : 0;
    for (std::uint64_t k = 0; k < now; ++k) {
        unsigned char bytes[3];
        message(sent, bytes);
        const auto offset = static_cast<jack_nframes_t>(k * nframes / now);
        if (jack_midi_event_write(buffer, offset, bytes, 3) != 0) break;
        ++sent;
    }
    f.sent.store(sent, std::memory_order_release);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string client_name = "Flood", port_name = "out";
    double rate = 10000, seconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--client") client_name = argv[i + 1];
        else if (key == "--port") port_name = argv[i + 1];
        else if (key == "--rate") rate = std::atof(argv[i + 1]);
        else if (key == "--seconds") seconds = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    static flood f;
    f.rate = rate;
    f.total = static_cast<std::uint64_t>(rate * seconds);
    f.total -= f.total % 2;  // whole on/off pairs only
    jack_status_t status{};
    f.client = jack_client_open(client_name.c_str(), JackNoStartServer, &status);
    if (f.client == nullptr) {
        std::fprintf(stderr, "cannot open a JACK client (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    f.sample_rate = jack_get_sample_rate(f.client);
    f.port = jack_port_register(f.client, port_name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (f.port == nullptr || jack_set_process_callback(f.client, process, &f) != 0 || jack_activate(f.client) != 0) {
        std::fprintf(stderr, "cannot set up the JACK port\n");
        return 1;
    }
    std::printf("ready %s:%s\n", client_name.c_str(), port_name.c_str());
    std::fflush(stdout);

    while (jack_port_connected(f.port) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    f.go.store(true, std::memory_order_release);
    std::printf("started %lld\n", static_cast<long long>(unix_ms()));
    std::fflush(stdout);
    while (f.sent.load(std::memory_order_acquire) < f.total) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::printf("sent %llu %lld\n", static_cast<unsigned long long>(f.sent.load()), static_cast<long long>(unix_ms()));
    std::fflush(stdout);
    // Closing a JACK client can hang when the server is already gone; the
    // harness kills us and the server drops our port.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
