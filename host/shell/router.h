#pragma once
// Routes one page call: "plugin:" names to a facility after the capability
// check, every other name to the host's single command handler.
#include "host/shell/app_handle.h"
#include "host/shell/capability.h"
#include "host/shell/facility.h"
#include "host/shell/invocation.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quavrix::shell {

// True when the handler took the call (and replied exactly once).
using command_handler = std::function<bool(invocation&, app_handle&)>;

struct call_message {
    std::string cmd;
    nlohmann::json args;
};

// A page's arguments nest a few levels; events and replies are copied and
// dumped recursively, so deeper calls are refused before they are parsed.
inline constexpr std::size_t call_depth_limit = 64;

// The bridge's wire format: {"cmd": string, "args": any JSON (optional, default {})}.
std::expected<call_message, std::string> decode_call(std::string_view raw);

// "{\"value\":…}" or "{\"error\":\"…\"}", pure ASCII so the page's
// JSON.parse is the only interpreter of it.
std::string encode_reply(const reply& r);

class router {
public:
    router(capability cap, std::vector<std::unique_ptr<facility>> facilities, command_handler handler);

    // Never throws; replies through inv.respond exactly once.
    void dispatch(invocation inv, app_handle& app) const;

    const capability& permissions() const { return m_cap; }
    const std::vector<std::unique_ptr<facility>>& facilities() const { return m_facilities; }

private:
    capability m_cap;
    std::vector<std::unique_ptr<facility>> m_facilities;
    command_handler m_handler;
};

}  // namespace quavrix::shell
