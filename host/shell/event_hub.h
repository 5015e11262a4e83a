#pragma once
// Page listeners of host events, and the one script form in which an event
// reaches them. Main thread only; emission from other threads is marshalled
// onto the main loop before it gets here.
#include "host/shell/facility.h"

#include <cstdint>
#include <map>
#include <string>

namespace quavrix::shell {

class event_hub {
public:
    std::uint64_t listen(const std::string& event);
    void unlisten(std::uint64_t id);
    bool has_listeners(const std::string& event) const;
    // A new document starts with no listeners.
    void clear() { m_listeners.clear(); }

private:
    std::uint64_t m_next = 1;
    std::map<std::uint64_t, std::string> m_listeners;
};

// "window.__quavrixHostDeliver(<json>);" with the event and payload serialised
// as pure-ASCII JSON: no page- or network-supplied text is ever code.
std::string delivery_script(const std::string& event, const nlohmann::json& payload);

// The core "event" facility: listen, unlisten, emit, emit_to.
class event_facility final : public facility {
public:
    explicit event_facility(event_hub& hub) : m_hub(hub) {}
    std::string_view name() const override { return "event"; }
    bool handle(std::string_view op, invocation& inv, app_handle& app) override;

private:
    event_hub& m_hub;
};

}  // namespace quavrix::shell
