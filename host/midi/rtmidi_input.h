#pragma once
// One RtMidi input client. RtMidi reports trouble by printing to stderr and
// throwing; here its errors are collected instead, so callers can turn them
// into the bridge's error values and a failed poll prints nothing.
#include <rtmidi/RtMidi.h>

#include <memory>
#include <optional>
#include <string>

#include "host/midi/midi_service.h"

namespace quavrix::midi {

inline constexpr const char* client_name = "Quavrix";
inline constexpr const char* port_name = "quavrix-midi";

struct rtmidi_error {
    RtMidiError::Type type;
    std::string text;
};

class rtmidi_input final : public midi_input {
public:
    // A fresh client named `Quavrix`, or null when none could be created.
    static std::unique_ptr<rtmidi_input> open(RtMidi::Api api);
    ~rtmidi_input() override;
    rtmidi_input(const rtmidi_input&) = delete;
    rtmidi_input& operator=(const rtmidi_input&) = delete;

    RtMidiIn& in() { return *m_in; }
    // The first error reported since the last call, if any.
    std::optional<rtmidi_error> take_error();
    // Routes every message to `handler`, with no message type filtered out.
    // Call before a port exists, so nothing arrives before it is set.
    void listen(raw_handler handler);

private:
    rtmidi_input() = default;
    static void on_error(RtMidiError::Type type, const std::string& text, void* self);
    static void on_message(double, std::vector<unsigned char>* message, void* self);

    std::optional<rtmidi_error> m_error;
    raw_handler m_handler;
    std::unique_ptr<RtMidiIn> m_in;  // last: goes first, while the above still exist
};

}  // namespace quavrix::midi
