/*
 * Feeds raw events to JACK from inside the test process. send queues a copy under the mutex and
 * polls the atomic count until the process callback has written it. The callback writes queued
 * events at frame 0 in order and keeps whatever does not fit for the next period.
 */
#include "tests/host/midi/jack_writer.h"

#include <jack/midiport.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace quavrix::midi::testing {

jack_writer::jack_writer(const std::string& client, const std::string& port) {
    m_client = jack_client_open(client.c_str(), JackNoStartServer, nullptr);
    if (!m_client) throw std::runtime_error("jack_writer: no JACK server");
    m_port = jack_port_register(m_client, port.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!m_port || jack_set_process_callback(m_client, &jack_writer::process, this) != 0 ||
        jack_activate(m_client) != 0) {
        // The destructor will not run after a throw, so the client is closed here.
        jack_client_close(m_client);
        throw std::runtime_error("jack_writer: cannot set up the port");
    }
    m_port_name = jack_port_name(m_port);
}

jack_writer::~jack_writer() {
    jack_deactivate(m_client);
    jack_client_close(m_client);
}

// A test helper, so a short lock on the real-time thread is acceptable; a
// busy lock only moves the events to the next period.
int jack_writer::process(jack_nframes_t frames, void* arg) {
    auto& self = *static_cast<jack_writer*>(arg);
    void* buffer = jack_port_get_buffer(self.m_port, frames);
    // Cleared before the lock attempt, so a period that finds the lock busy sends nothing.
    jack_midi_clear_buffer(buffer);
    std::unique_lock lock(self.m_mutex, std::try_to_lock);
    if (!lock.owns_lock()) return 0;
    std::uint64_t written = 0;
    for (const auto& event : self.m_pending) {
        // Stopping at the first event that does not fit keeps the order; the rest stay queued.
        if (jack_midi_event_write(buffer, 0, event.data(), event.size()) != 0) break;
        ++written;
    }
    self.m_pending.erase(self.m_pending.begin(), self.m_pending.begin() + static_cast<long>(written));
    self.m_written += written;
    return 0;
}

void jack_writer::send(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t target = 0;
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(bytes);
        // This is the count this event is done at, once everything before it is written: with 5
        // written and 2 now pending, 7.
        target = m_written + m_pending.size();
    }
    // A guard against a hang, not a timing requirement.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_written < target) {
        if (std::chrono::steady_clock::now() > give_up) throw std::runtime_error("jack_writer: not sent");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace quavrix::midi::testing
