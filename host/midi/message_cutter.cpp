#include "host/midi/message_cutter.h"

namespace quavrix::midi {

namespace {
constexpr std::uint8_t sysex_start = 0xF0;
constexpr std::uint8_t sysex_end = 0xF7;
constexpr std::uint8_t first_real_time = 0xF8;
}  // namespace

std::size_t message_length(std::uint8_t status) {
    if (status < 0x80 || status == sysex_start) return 0;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2) return 3;
    if (status < 0xE0 || status == 0xF1 || status == 0xF3) return 2;
    return 1;
}

void message_cutter::begin(std::span<const std::uint8_t> buffer) {
    m_buffer = buffer;
    m_pos = 0;
}

std::optional<message_head> message_cutter::next() {
    while (m_pos < m_buffer.size()) {
        if (m_in_sysex) {
            if (auto done = next_in_sysex()) return done;
            continue;
        }
        const std::uint8_t status = m_buffer[m_pos];
        if (status == sysex_start) {
            m_in_sysex = true;
            m_sysex = {{sysex_start, 0, 0}, 1};
            ++m_pos;
            continue;
        }
        const std::size_t length = message_length(status);
        // Running status and stray data are not reconstructed, and a message
        // cut off by the end of its buffer cannot be completed: both end the
        // buffer.
        if (length == 0 || length > m_buffer.size() - m_pos) {
            m_pos = m_buffer.size();
            return std::nullopt;
        }
        message_head head{{}, length};
        for (std::size_t i = 0; i < length; ++i) head.bytes[i] = m_buffer[m_pos + i];
        m_pos += length;
        return head;
    }
    return std::nullopt;
}

// Sysex ends at its 0xF7, wherever that falls in a buffer, so messages that
// follow it in the same buffer are not swallowed. A real-time byte may
// interleave without ending it; any other status byte aborts the sysex (it is
// dropped) and is then cut as a message of its own, so a sender that never
// finishes its sysex cannot silence the input.
std::optional<message_head> message_cutter::next_in_sysex() {
    const std::uint8_t byte = m_buffer[m_pos];
    if (byte >= first_real_time) {
        ++m_pos;
        return message_head{{byte, 0, 0}, 1};
    }
    if (byte >= 0x80 && byte != sysex_end) {
        m_in_sysex = false;
        return std::nullopt;
    }
    ++m_pos;
    if (m_sysex.length < m_sysex.bytes.size()) m_sysex.bytes[m_sysex.length] = byte;
    ++m_sysex.length;
    if (byte != sysex_end) return std::nullopt;
    m_in_sysex = false;
    return m_sysex;
}

}  // namespace quavrix::midi
