#pragma once
// MidiState and the three page-callable MIDI commands. The shell's command
// handler decodes arguments and calls these; they run on the main thread.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quavrix::midi {

// Called once per forwarded message, on the MIDI service's own (real-time)
// thread. Must not block; the shell marshals the event onto the main loop.
using message_sink = std::function<void(std::array<std::uint8_t, 3>)>;

class midi_service;  // the seam over the MIDI access layer (midi_service.h)

class midi_bridge {
public:
    // Picks the real service: ALSA sequencer when /dev/snd/seq exists,
    // otherwise a running JACK server, otherwise none.
    static std::unique_ptr<midi_bridge> create(message_sink sink);
    midi_bridge(std::unique_ptr<midi_service> service, message_sink sink);
    ~midi_bridge();
    midi_bridge(const midi_bridge&) = delete;
    midi_bridge& operator=(const midi_bridge&) = delete;

    std::vector<std::string> list_midi_ports();
    // Ok: the display name ("" when unreadable). Error: one of the four texts.
    std::expected<std::string, std::string> connect_midi(std::uint64_t port_index);
    void disconnect_midi();

private:
    struct impl;
    std::unique_ptr<impl> m_impl;
};

}  // namespace quavrix::midi
