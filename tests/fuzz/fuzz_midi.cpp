// MIDI input buffers as a device may send them: cutting into messages keeps
// within its buffers, reports sane lengths, and carries a sysex across
// buffers without reading past them.
#include "host/midi/message_cutter.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // First byte: buffer length for splitting the rest into several buffers.
    const std::size_t chunk = 1 + data[0] % 16;
    quavrix::midi::message_cutter cutter;
    for (std::size_t pos = 1; pos < size; pos += chunk) {
        // A copy of exactly the buffer, so ASan sees any read past its end.
        std::vector<std::uint8_t> buffer(data + pos, data + std::min(size, pos + chunk));
        cutter.begin(buffer);
        while (auto m = cutter.next()) {
            if (m->length == 0) std::abort();
            if (m->bytes[0] < 0x80) std::abort();  // every message starts with a status byte
            const auto expected = quavrix::midi::message_length(m->bytes[0]);
            if (expected != 0 && m->length != expected) std::abort();
            // Data bytes only after the status: a real-time or other status
            // byte is never taken as a note or velocity.
            for (std::size_t i = 1; i < std::min<std::size_t>(m->length, 3); ++i)
                if (m->bytes[i] >= 0x80 && !(m->bytes[0] == 0xF0 && m->bytes[i] == 0xF7)) std::abort();
        }
    }
    return 0;
}
