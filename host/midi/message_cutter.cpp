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

// One byte at a time, so that nothing a sender puts between the bytes of a
// message can swallow what follows:
// - a real-time byte (0xF8-0xFF) is a message of its own wherever it stands,
//   also inside another message or a sysex, which then goes on around it;
// - any other status byte ends what was open: an unfinished message or an
//   unterminated sysex is dropped, so a sender that never finishes its sysex
//   cannot silence the input;
// - a sysex ends at its 0xF7 wherever that falls, and may span buffers.
std::optional<message_head> message_cutter::next() {
    while (m_pos < m_buffer.size()) {
        const std::uint8_t byte = m_buffer[m_pos++];
        if (byte >= first_real_time) return message_head{{byte, 0, 0}, 1};
        if (byte < 0x80) {
            if (auto done = take_data(byte)) return done;
            continue;
        }
        if (m_in_sysex && byte == sysex_end) {
            m_in_sysex = false;
            append(byte);
            return m_open;
        }
        m_open = {};
        m_needed = 0;
        m_in_sysex = byte == sysex_start;
        append(byte);
        if (m_in_sysex) continue;
        m_needed = message_length(byte);
        if (m_needed == 1) {
            m_needed = 0;
            return m_open;
        }
    }
    // A message cut off by the end of its buffer cannot be completed; only a
    // sysex carries over.
    if (!m_in_sysex) m_needed = 0;
    return std::nullopt;
}

std::optional<message_head> message_cutter::take_data(std::uint8_t byte) {
    if (m_in_sysex) {
        append(byte);
        return std::nullopt;
    }
    // Running status and stray data are not reconstructed: the rest of the
    // buffer is dropped.
    if (m_needed == 0) {
        m_pos = m_buffer.size();
        return std::nullopt;
    }
    append(byte);
    if (m_open.length < m_needed) return std::nullopt;
    m_needed = 0;
    return m_open;
}

void message_cutter::append(std::uint8_t byte) {
    if (m_open.length < m_open.bytes.size()) m_open.bytes[m_open.length] = byte;
    ++m_open.length;
}

}  // namespace quavrix::midi
