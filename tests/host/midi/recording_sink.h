#pragma once
// Collects what a bridge forwards; safe to call from the MIDI thread.
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/midi/midi_bridge.h"

namespace quavrix::midi::testing {

using event = std::array<std::uint8_t, 3>;

class recording_sink {
public:
    message_sink sink() {
        return [this](event e) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(e);
        };
    }
    std::vector<event> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::size_t count() {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }

private:
    std::mutex m_mutex;
    std::vector<event> m_events;
};

}  // namespace quavrix::midi::testing
