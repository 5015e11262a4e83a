// MIDI over a running JACK server (JACK 1, JACK 2 or PipeWire's). Sources are
// the JACK MIDI output ports in the server's order, named by their full port
// name ("client:port").
#include <jack/jack.h>

#include <chrono>
#include <mutex>
#include <string>

#include "host/midi/jack_input.h"
#include "host/midi/rtmidi_input.h"
#include "host/midi/system_service.h"

namespace quavrix::midi {

namespace {

using clock_type = std::chrono::steady_clock;

// While no server answers, a new attempt is made at most this often (or at
// once when a JACK socket shows in /dev/shm): a failed jack_client_open costs
// a few milliseconds on the main thread, and the page polls every second.
constexpr auto retry_interval = std::chrono::seconds(2);

void ignore_jack_message(const char*) {}

// jack_get_ports' result as owned strings; null (no ports) gives none.
std::vector<std::string> port_names(jack_client_t* client, const char* pattern, unsigned long flags) {
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, pattern, JACK_DEFAULT_MIDI_TYPE, flags);
    if (!ports) return names;
    for (const char** port = ports; *port; ++port) names.emplace_back(*port);
    jack_free(ports);
    return names;
}

class jack_service final : public midi_service {
public:
    jack_service() {
        // libjack reports a missing server on stderr at every attempt, and
        // "no server" is an ordinary answer here.
        jack_set_error_function(&ignore_jack_message);
        jack_set_info_function(&ignore_jack_message);
    }

    ~jack_service() override {
        if (m_lister) jack_client_close(m_lister);
    }

    std::vector<std::optional<std::string>> sources() override {
        std::lock_guard lock(m_mutex);
        jack_client_t* client = lister();
        if (!client) return {};
        auto names = port_names(client, nullptr, JackPortIsOutput);
        return {names.begin(), names.end()};
    }

    std::expected<opened_input, open_error> open_input(std::uint64_t index,
                                                       raw_handler handler) override {
        std::lock_guard lock(m_mutex);
        jack_client_t* client = lister();
        if (!client) return std::unexpected(open_error::unavailable);
        const auto sources = port_names(client, nullptr, JackPortIsOutput);
        if (index >= sources.size()) return std::unexpected(open_error::out_of_range);
        const std::string& source = sources[index];
        auto input = jack_input::open(source, std::move(handler), m_session);
        if (!input) return std::unexpected(input.error());
        return opened_input{source, std::move(*input)};
    }

private:
    // The long-lived enumeration client: opening a JACK client costs tens to
    // hundreds of milliseconds under load, too much for every poll on the
    // main thread. A server is found the way libjack itself finds one, by
    // opening a client without starting a server, so PipeWire's JACK counts
    // as much as jackd. The client is reopened after the server has gone.
    jack_client_t* lister() {
        if (m_lister && m_session->lost()) {
            m_session->gone = true;
            jack_client_close(m_lister);
            m_lister = nullptr;
        }
        if (m_lister) return m_lister;

        const bool socket_seen = jack_socket_visible();
        const auto now = clock_type::now();
        if (!socket_seen && now < m_next_attempt) return nullptr;
        m_next_attempt = now + retry_interval;
        m_session = std::make_shared<server_session>();
        m_session->socket_seen = socket_seen;
        m_lister = jack_client_open(client_name, JackNoStartServer, nullptr);
        if (!m_lister) return nullptr;
        jack_on_shutdown(m_lister, &jack_service::on_shutdown, m_session.get());
        if (jack_activate(m_lister) != 0) {
            jack_client_close(m_lister);
            m_lister = nullptr;
        }
        return m_lister;
    }

    static void on_shutdown(void* session) { static_cast<server_session*>(session)->gone = true; }

    std::mutex m_mutex;  // the lister is shared by the commands
    jack_client_t* m_lister = nullptr;
    std::shared_ptr<server_session> m_session = std::make_shared<server_session>();
    clock_type::time_point m_next_attempt{};
};

}  // namespace

std::unique_ptr<midi_service> make_jack_service() { return std::make_unique<jack_service>(); }

}  // namespace quavrix::midi
