// MIDI over a running JACK server. Sources are the JACK MIDI output ports in
// the server's order, named by their full port name ("client:port").
#include <dirent.h>
#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "host/midi/rtmidi_input.h"
#include "host/midi/system_service.h"

namespace quavrix::midi {

namespace {

void ignore_jack_message(const char*) {}

// A failed jack_client_open costs about 3 ms, paid on every poll while no
// server runs. A running server listens on a socket in /dev/shm ("jack_*"
// for JACK 2, inside a "jack-<uid>" folder for JACK 1); with neither there
// the attempt is skipped. A stale socket only means one attempt too many.
bool jack_server_may_run() {
    DIR* dir = ::opendir("/dev/shm");
    if (!dir) return true;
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

// jack_get_ports' result as owned strings; null (no ports) gives none.
std::vector<std::string> port_names(jack_client_t* client, const char* pattern, unsigned long flags) {
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, pattern, JACK_DEFAULT_MIDI_TYPE, flags);
    if (!ports) return names;
    for (const char** port = ports; *port; ++port) names.emplace_back(*port);
    jack_free(ports);
    return names;
}

std::set<std::string> own_input_ports(jack_client_t* client) {
    const std::string pattern = std::string(":") + port_name + "$";
    auto names = port_names(client, pattern.c_str(), JackPortIsInput);
    return {names.begin(), names.end()};
}

// Shared by the enumeration client and the inputs opened while it lived:
// set from libjack's notification thread when that server goes away.
struct server_session {
    std::atomic<bool> gone{false};
};

// libjack crashes when a client of a server that has gone away unregisters
// its port, which RtMidi does on closing. Such an input is kept, never closed:
// the server and everything it held are gone with it, its threads have ended,
// and it costs a few kilobytes once per server that goes away.
class jack_input final : public midi_input {
public:
    jack_input(std::unique_ptr<rtmidi_input> input, std::shared_ptr<server_session> session)
        : m_input(std::move(input)), m_session(std::move(session)) {}
    ~jack_input() override {
        // The shutdown notice comes on libjack's own thread and may still be
        // on its way; a server whose socket is gone is gone too.
        if (!m_session->gone && jack_server_may_run()) return;
        static std::mutex lock;
        static auto* orphans = new std::vector<std::unique_ptr<rtmidi_input>>();
        std::lock_guard guard(lock);
        orphans->push_back(std::move(m_input));
    }

private:
    std::unique_ptr<rtmidi_input> m_input;
    std::shared_ptr<server_session> m_session;
};

class jack_service final : public midi_service {
public:
    jack_service() {
        // libjack reports a missing server on stderr at every attempt; the
        // page polls every 3 s, and "no server" is an ordinary answer here.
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
        auto input = rtmidi_input::open(RtMidi::UNIX_JACK);
        if (!input) return std::unexpected(open_error::unavailable);

        const auto sources = port_names(client, nullptr, JackPortIsOutput);
        if (index >= sources.size()) return std::unexpected(open_error::out_of_range);
        const std::string& source = sources[index];

        input->listen(std::move(handler));
        // RtMidi's own openPort neither reports a failed jack_connect nor
        // guards its index against ports vanishing meanwhile, so the port is
        // opened unconnected and connected here by name. Its full name is not
        // exposed (JACK renames a second "Quavrix" client), so it is the one
        // port of that name that was not there before.
        const auto before = own_input_ports(client);
        input->in().openVirtualPort(port_name);
        if (input->take_error()) return std::unexpected(open_error::port_creation);
        std::string own;
        for (const auto& name : own_input_ports(client)) {
            if (before.contains(name)) continue;
            if (!own.empty()) return std::unexpected(open_error::port_creation);
            own = name;
        }
        if (own.empty()) return std::unexpected(open_error::port_creation);
        const int connected = jack_connect(client, source.c_str(), own.c_str());
        if (connected != 0 && connected != EEXIST) return std::unexpected(open_error::port_connection);
        return opened_input{source, std::make_unique<jack_input>(std::move(input), m_session)};
    }

private:
    // The long-lived enumeration client: opening a JACK client costs tens to
    // hundreds of milliseconds, too much for a 3-second poll on the main
    // thread. It is reopened after the server has gone away.
    jack_client_t* lister() {
        if (m_lister && (m_session->gone || !jack_server_may_run())) {
            m_session->gone = true;
            jack_client_close(m_lister);
            m_lister = nullptr;
        }
        if (!m_lister) {
            if (!jack_server_may_run()) return nullptr;
            m_session = std::make_shared<server_session>();
            m_lister = jack_client_open(client_name, JackNoStartServer, nullptr);
            if (!m_lister) return nullptr;
            jack_on_shutdown(m_lister, &jack_service::on_shutdown, m_session.get());
            if (jack_activate(m_lister) != 0) {
                jack_client_close(m_lister);
                m_lister = nullptr;
            }
        }
        return m_lister;
    }

    static void on_shutdown(void* session) { static_cast<server_session*>(session)->gone = true; }

    std::mutex m_mutex;  // the lister is shared by the commands
    jack_client_t* m_lister = nullptr;
    std::shared_ptr<server_session> m_session = std::make_shared<server_session>();
};

}  // namespace

std::unique_ptr<midi_service> make_jack_service() { return std::make_unique<jack_service>(); }

}  // namespace quavrix::midi
