#pragma once
// Cuts the byte buffers of a MIDI input into single messages. Pure: no I/O, no
// allocation, bounded work per byte, so it can run on the real-time thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quavrix::midi {

// A complete message reduced to what the bridge forwards: its first (up to)
// three bytes and its full length. A sysex is never stored whole.
struct message_head {
    std::array<std::uint8_t, 3> bytes{};
    std::size_t length = 0;
    friend bool operator==(const message_head&, const message_head&) = default;
};

// Length of a message by its status byte: 1, 2 or 3; 0 for a data byte
// (below 0x80) and for 0xF0, whose length is found by scanning.
std::size_t message_length(std::uint8_t status);

// One cutter per connection. A sysex that does not end in its buffer carries
// over to the next buffers of the same connection; any other message must
// end in the buffer where it began.
class message_cutter {
public:
    // Starts on a new buffer; the span must stay valid until next() has
    // returned nullopt.
    void begin(std::span<const std::uint8_t> buffer);
    // The next complete message of the current buffer, in order.
    std::optional<message_head> next();

private:
    std::optional<message_head> take_data(std::uint8_t byte);
    void append(std::uint8_t byte);

    std::span<const std::uint8_t> m_buffer;
    std::size_t m_pos = 0;
    bool m_in_sysex = false;
    std::size_t m_needed = 0;  // length of the open message, 0 when none is open
    message_head m_open;       // the message (or sysex) being collected
};

}  // namespace quavrix::midi
