#include "host/midi/forwarder.h"

#include <utility>

namespace quavrix::midi {

forwarder::forwarder(message_sink sink) : m_sink(std::move(sink)) {}

void forwarder::deliver(std::span<const std::uint8_t> buffer) noexcept {
    // Only stop() ever holds the lock against us, and then the connection is
    // going away: dropping the buffer beats waiting on a real-time thread.
    std::unique_lock lock(m_handler_lock, std::try_to_lock);
    if (!lock.owns_lock() || m_stopped) return;
    m_cutter.begin(buffer);
    while (auto message = m_cutter.next()) {
        if (message->length < 3) continue;
        try {
            m_sink(message->bytes);
        } catch (...) {
            // A failed emission loses this message only.
        }
    }
}

void forwarder::stop() {
    std::lock_guard lock(m_handler_lock);
    m_stopped = true;
}

}  // namespace quavrix::midi
