#pragma once
// The forwarding handler of one connection: cuts the buffers of its input and
// hands every message of three bytes or more to the sink.
#include <cstdint>
#include <mutex>
#include <span>

#include "host/midi/message_cutter.h"
#include "host/midi/midi_bridge.h"

namespace quavrix::midi {

class forwarder {
public:
    explicit forwarder(message_sink sink);
    forwarder(const forwarder&) = delete;
    forwarder& operator=(const forwarder&) = delete;

    // Runs on the service's real-time thread. Never throws, never waits.
    void deliver(std::span<const std::uint8_t> buffer) noexcept;
    // Waits for a delivery in progress; once it returns nothing more is
    // forwarded.
    void stop();

private:
    std::mutex m_handler_lock;
    bool m_stopped = false;       // guarded by m_handler_lock
    message_cutter m_cutter;      // guarded by m_handler_lock
    const message_sink m_sink;
};

}  // namespace quavrix::midi
