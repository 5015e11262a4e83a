#include "host/shell/event_hub.h"

#include "host/shell/args.h"

namespace quavrix::shell {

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

std::string delivery_script(const std::string& event, const nlohmann::json& payload) {
    const nlohmann::json message{{"event", event}, {"payload", payload}};
    return "window.__quavrixHostDeliver(" +
           message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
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
