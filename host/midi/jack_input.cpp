#include "host/midi/jack_input.h"

#include <dirent.h>
#include <jack/midiport.h>

#include <cerrno>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "host/midi/rtmidi_input.h"

namespace quavrix::midi {

// A running JACK 2 server listens on a socket "jack_*" in /dev/shm, JACK 1
// inside a "jack-<uid>" folder. A stale socket only means one attempt too many.
bool jack_socket_visible() {
    DIR* dir = ::opendir("/dev/shm");
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        const bool socket = entry->d_type == DT_SOCK && name.starts_with("jack_");
        const bool folder = entry->d_type == DT_DIR && name.starts_with("jack-");
        if (socket || folder || (entry->d_type == DT_UNKNOWN && name.starts_with("jack"))) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

struct jack_input::client {
    jack_client_t* handle = nullptr;
    jack_port_t* port = nullptr;  // set before the client is activated
    raw_handler handler;
};

namespace {

// JACK's real-time thread: every event goes on whole, as the sender wrote it.
int process(jack_nframes_t frames, void* arg) {
    auto& self = *static_cast<jack_input::client*>(arg);
    void* buffer = jack_port_get_buffer(self.port, frames);
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
        self.handler(std::span<const std::uint8_t>(event.buffer, event.size));
    }
    return 0;
}

}  // namespace

std::expected<std::unique_ptr<jack_input>, open_error> jack_input::open(
    const std::string& source, raw_handler handler, std::shared_ptr<server_session> session) {
    auto state = std::make_unique<client>();
    state->handler = std::move(handler);
    state->handle = jack_client_open(client_name, JackNoStartServer, nullptr);
    if (!state->handle) return std::unexpected(open_error::unavailable);
    // From here the destructor closes the client on every failure.
    std::unique_ptr<jack_input> input(new jack_input(std::move(state), std::move(session)));
    client& self = *input->m_client;
    self.port = jack_port_register(self.handle, port_name, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!self.port || jack_set_process_callback(self.handle, &process, &self) != 0 ||
        jack_activate(self.handle) != 0)
        return std::unexpected(open_error::port_creation);
    const int connected = jack_connect(self.handle, source.c_str(), jack_port_name(self.port));
    if (connected != 0 && connected != EEXIST) return std::unexpected(open_error::port_connection);
    return input;
}

jack_input::jack_input(std::unique_ptr<client> state, std::shared_ptr<server_session> session)
    : m_client(std::move(state)), m_session(std::move(session)) {}

// libjack crashes when a client of a server that has gone away unregisters
// its port, which closing does. Such a client is kept, never closed: the
// server and everything it held are gone with it, its threads have ended,
// and it costs a few kilobytes once per server that goes away.
jack_input::~jack_input() {
    if (m_session->lost()) {
        static std::mutex lock;
        static auto* orphans = new std::vector<std::unique_ptr<client>>();
        std::lock_guard guard(lock);
        orphans->push_back(std::move(m_client));
        return;
    }
    // Once deactivated, the process callback is never called again.
    jack_deactivate(m_client->handle);
    jack_client_close(m_client->handle);
}

}  // namespace quavrix::midi
