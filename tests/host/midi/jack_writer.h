#pragma once
// A raw JACK MIDI writer inside the test process: one output port that sends
// whatever bytes it is given as one JACK MIDI event, unchecked, so tests can
// play what a scripted peer's library refuses (several messages, an
// unterminated sysex, a clock byte inside a note).
#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace quavrix::midi::testing {

class jack_writer {
public:
    // Opens client `client` with output port `port` on the current server.
    jack_writer(const std::string& client, const std::string& port);
    ~jack_writer();
    jack_writer(const jack_writer&) = delete;
    jack_writer& operator=(const jack_writer&) = delete;

    const std::string& port_name() const { return m_port_name; }
    // Sends `bytes` as one event in the next period and waits until JACK has
    // taken it.
    void send(const std::vector<std::uint8_t>& bytes);

private:
    static int process(jack_nframes_t frames, void* self);

    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    std::string m_port_name;
    std::mutex m_mutex;                       // guards m_pending
    std::vector<std::vector<std::uint8_t>> m_pending;
    std::atomic<std::uint64_t> m_written{0};  // events handed to JACK
};

}  // namespace quavrix::midi::testing
