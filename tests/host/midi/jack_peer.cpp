// A MIDI keyboard stand-in on a JACK server: one MIDI output port that sends
// raw bytes on request, for the tests of the MIDI input.
//
//   quavrix_jack_peer [--client NAME] [--port NAME] [--send HEX]...
//
// Prints "ready CLIENT:PORT" once the port exists. Then sends each --send
// message, then reads standard input line by line:
//   "90 3c 64"     sends these bytes as one JACK MIDI event (it may hold
//                  several messages), then prints "sent"
//   "sleep 0.25"   pauses that many seconds
//   "wait-connected"  waits until something is connected to the port, then
//                  prints "connected"
// At the end of its input the port stays open until the process is killed.
// The server is the one named by JACK_DEFAULT_SERVER, as for every client.
//
// Written against libjack alone: the process callback only moves whole
// events out of a lock-free ring, and never waits on anything.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t ring_size = 1 << 16;

struct peer {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* ring = nullptr;  // records: a std::uint32_t length, then the bytes
};

// JACK's real-time thread: every whole record waiting becomes one event.
int process(jack_nframes_t frames, void* arg) {
    auto& p = *static_cast<peer*>(arg);
    void* buffer = jack_port_get_buffer(p.port, frames);
    jack_midi_clear_buffer(buffer);
    std::uint32_t length = 0;
    while (jack_ringbuffer_peek(p.ring, reinterpret_cast<char*>(&length), sizeof length) == sizeof length &&
           jack_ringbuffer_read_space(p.ring) >= sizeof length + length) {
        // A period that is full keeps the record for the next one.
        jack_midi_data_t* data = jack_midi_event_reserve(buffer, 0, length);
        if (data == nullptr) break;
        jack_ringbuffer_read_advance(p.ring, sizeof length);
        jack_ringbuffer_read(p.ring, reinterpret_cast<char*>(data), length);
    }
    return 0;
}

// Hex bytes as the tests write them ("90 3c 64"); false on anything else.
bool parse_hex(const std::string& text, std::vector<unsigned char>& bytes) {
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(word.c_str(), &end, 16);
        if (end == word.c_str() || *end != '\0' || value > 0xff) return false;
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

// Hands one event to the process thread as a single record, waiting for room
// rather than losing it.
void send(peer& p, const std::string& text) {
    std::vector<unsigned char> bytes;
    if (!parse_hex(text, bytes)) {
        std::fprintf(stderr, "not hex bytes: %s\n", text.c_str());
        std::exit(2);
    }
    if (bytes.empty()) return;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    std::vector<char> record(sizeof length + bytes.size());
    std::copy_n(reinterpret_cast<const char*>(&length), sizeof length, record.begin());
    std::copy(bytes.begin(), bytes.end(), record.begin() + sizeof length);
    while (jack_ringbuffer_write_space(p.ring) < record.size())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    jack_ringbuffer_write(p.ring, record.data(), record.size());
    std::printf("sent\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string client_name = "QuavrixPeer", port_name = "keys";
    std::vector<std::string> first;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--client") client_name = argv[i + 1];
        else if (key == "--port") port_name = argv[i + 1];
        else if (key == "--send") first.emplace_back(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    // Leave at once: closing a JACK client politely can hang for good when
    // the server is already gone, and the server drops a vanished client.
    std::signal(SIGTERM, [](int) { _exit(0); });

    static peer p;
    p.ring = jack_ringbuffer_create(ring_size);
    jack_status_t status{};
    p.client = jack_client_open(client_name.c_str(), JackNoStartServer, &status);
    if (p.client == nullptr || p.ring == nullptr) {
        std::fprintf(stderr, "cannot open a JACK client (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    p.port = jack_port_register(p.client, port_name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (p.port == nullptr || jack_set_process_callback(p.client, process, &p) != 0 || jack_activate(p.client) != 0) {
        std::fprintf(stderr, "cannot set up the JACK port\n");
        return 1;
    }
    std::printf("ready %s\n", jack_port_name(p.port));
    std::fflush(stdout);

    for (const auto& text : first) send(p, text);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        if (word == "wait-connected") {
            while (jack_port_connected(p.port) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::printf("connected\n");
            std::fflush(stdout);
        } else if (word == "sleep") {
            double seconds = 0;
            words >> seconds;
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        } else {
            send(p, line);
        }
    }
    for (;;) pause();
}
