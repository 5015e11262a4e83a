#pragma once
// One JACK MIDI input of our own, straight on libjack: a client with one
// input port whose events go to the handler byte for byte. RtMidi's JACK
// input is not used because it assembles sysex itself and passes nothing on
// while one is open, so a sender that never ends its sysex silenced the
// keyboard; the bridge's cutter copes with any bytes.
#include <jack/jack.h>

#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include "host/midi/midi_service.h"

namespace quavrix::midi {

// Whether a JACK 1 or JACK 2 server shows in /dev/shm. PipeWire's JACK and
// sandboxes with a /dev/shm of their own show nothing there, so this may
// only hasten or confirm, never rule a server out.
bool jack_socket_visible();

// One life of one server, shared by the enumeration client and the inputs
// opened while it lived.
struct server_session {
    std::atomic<bool> gone{false};  // set from libjack's notification thread
    bool socket_seen = false;       // jack_socket_visible() when the client opened

    // The server went away: its shutdown notice came, or (where it showed in
    // /dev/shm) its socket is gone, which the notice may not have caught up with.
    bool lost() const { return gone || (socket_seen && !jack_socket_visible()); }
};

class jack_input final : public midi_input {
public:
    // A fresh client named `Quavrix` with one input port connected to the
    // output port `source` (its full name).
    static std::expected<std::unique_ptr<jack_input>, open_error> open(
        const std::string& source, raw_handler handler, std::shared_ptr<server_session> session);
    ~jack_input() override;
    jack_input(const jack_input&) = delete;
    jack_input& operator=(const jack_input&) = delete;

    struct client;  // what the process callback reads

private:
    jack_input(std::unique_ptr<client> state, std::shared_ptr<server_session> session);
    std::unique_ptr<client> m_client;
    std::shared_ptr<server_session> m_session;
};

}  // namespace quavrix::midi
