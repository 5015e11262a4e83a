#include "host/shell/event_hub.h"

#include "host/shell/application.h"
#include "host/shell/args.h"

namespace quavrix::shell {

// Free of GTK, so the host's commands (which emit MIDI through a sink) link
// without the window.
void event_sink::attach(std::function<void(std::string, nlohmann::json)> target) {
    m_target = std::move(target);
    m_ready.store(true, std::memory_order_release);
}

void event_sink::emit(std::string event, nlohmann::json payload) const {
    if (m_ready.load(std::memory_order_acquire)) m_target(std::move(event), std::move(payload));
}

std::uint64_t event_hub::listen(const std::string& event) {
    const std::uint64_t id = m_next++;
    m_listeners.emplace(id, event);
    return id;
}

void event_hub::unlisten(std::uint64_t id) { m_listeners.erase(id); }

bool event_hub::has_listeners(const std::string& event) const {
    for (const auto& [id, name] : m_listeners) {
        if (name == event) return true;
    }
    return false;
}

std::string delivery_script(std::span<const host_event> events) {
    nlohmann::json messages = nlohmann::json::array();
    for (const auto& e : events) messages.push_back({{"event", e.event}, {"payload", e.payload}});
    return "window.__quavrixHostDeliverAll(" +
           messages.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

std::shared_ptr<event_queue> event_queue::create(std::size_t limit, drain_fn drain, schedule_fn schedule) {
    std::shared_ptr<event_queue> queue(new event_queue(limit, std::move(drain), std::move(schedule)));
    // Both buffers start large enough for a burst, so the swaps below do not
    // make the producer (often a real-time thread) allocate.
    queue->m_pending.reserve(1024);
    queue->m_taken.reserve(1024);
    return queue;
}

bool event_queue::push(std::string event, nlohmann::json payload) {
    bool first = false;
    {
        std::lock_guard lock(m_lock);
        if (m_pending.size() >= m_limit) return false;
        first = m_pending.empty();
        m_pending.push_back({std::move(event), std::move(payload)});
    }
    if (first) m_schedule([self = shared_from_this()] { self->drain(); });
    return true;
}

void event_queue::drain() {
    {
        std::lock_guard lock(m_lock);
        m_pending.swap(m_taken);
    }
    // Emptied however the drain ends, so nothing is ever delivered twice.
    struct clear_after {
        std::vector<host_event>& taken;
        ~clear_after() { taken.clear(); }
    } guard{m_taken};
    m_drain(m_taken);
}

bool event_facility::handle(std::string_view op, invocation& inv, app_handle& app) {
    const std::string cmd = "plugin:event|" + std::string(op);
    if (op == "listen") {
        auto event = require_string(inv.args, cmd, "event");
        if (!event) return inv.respond(std::unexpected(event.error())), true;
        inv.respond(m_hub.listen(*event));
        return true;
    }
    if (op == "unlisten") {
        auto id = require_u64(inv.args, cmd, "eventId");
        if (!id) return inv.respond(std::unexpected(id.error())), true;
        m_hub.unlisten(*id);
        inv.respond(nullptr);
        return true;
    }
    if (op == "emit" || op == "emit_to") {
        auto event = require_string(inv.args, cmd, "event");
        if (!event) return inv.respond(std::unexpected(event.error())), true;
        app.emit(*event, inv.args.value("payload", nlohmann::json()));
        inv.respond(nullptr);
        return true;
    }
    return false;
}

}  // namespace quavrix::shell
