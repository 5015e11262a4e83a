#include "host/midi/midi_bridge.h"

#include <mutex>
#include <optional>
#include <utility>

#include "host/midi/forwarder.h"
#include "host/midi/midi_service.h"
#include "host/midi/system_service.h"

namespace quavrix::midi {

namespace {

std::string error_text(open_error error) {
    switch (error) {
        case open_error::out_of_range: return "Port index out of range";
        case open_error::port_creation: return "error creating MIDI input port";
        case open_error::port_connection: return "error connecting MIDI input port";
        case open_error::unavailable: break;
    }
    return "MIDI support could not be initialized";
}

// The forwarder must outlive the input that calls it, and must be stopped
// before the input is disposed: then a message racing the close is dropped
// by the forwarder rather than delivered late.
struct connection {
    std::unique_ptr<forwarder> handler;
    std::unique_ptr<midi_input> input;

    void close() {
        handler->stop();
        input.reset();
        handler.reset();
    }
};

}  // namespace

struct midi_bridge::impl {
    std::unique_ptr<midi_service> service;
    message_sink sink;
    std::mutex state_mutex;                  // lock order: this, then a handler lock
    std::optional<connection> current;       // guarded by state_mutex

    void release_current() {
        if (current) current->close();
        current.reset();
    }
};

std::unique_ptr<midi_bridge> midi_bridge::create(message_sink sink) {
    return std::make_unique<midi_bridge>(make_system_service(), std::move(sink));
}

midi_bridge::midi_bridge(std::unique_ptr<midi_service> service, message_sink sink)
    : m_impl(std::make_unique<impl>()) {
    m_impl->service = std::move(service);
    m_impl->sink = std::move(sink);
}

midi_bridge::~midi_bridge() { disconnect_midi(); }

std::vector<std::string> midi_bridge::list_midi_ports() {
    std::vector<std::string> names;
    try {
        for (auto& source : m_impl->service->sources())
            if (source) names.push_back(std::move(*source));
    } catch (...) {
        names.clear();
    }
    return names;
}

std::expected<std::string, std::string> midi_bridge::connect_midi(std::uint64_t port_index) {
    try {
        auto handler = std::make_unique<forwarder>(m_impl->sink);
        auto opened = m_impl->service->open_input(
            port_index, [target = handler.get()](std::span<const std::uint8_t> buffer) {
                target->deliver(buffer);
            });
        if (!opened) return std::unexpected(error_text(opened.error()));
        connection fresh{std::move(handler), std::move(opened->input)};

        std::lock_guard lock(m_impl->state_mutex);
        m_impl->release_current();
        m_impl->current = std::move(fresh);
        return std::move(opened->name);
    } catch (...) {
        return std::unexpected(error_text(open_error::unavailable));
    }
}

void midi_bridge::disconnect_midi() {
    std::lock_guard lock(m_impl->state_mutex);
    m_impl->release_current();
}

}  // namespace quavrix::midi
