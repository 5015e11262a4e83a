/*
 * A window-less app_handle for command tests: states, permissions and event emission are answered
 * from public fields and the capability given at construction, while quit and relaunch only record
 * that they were asked for. The call helper builds an invocation for a route and collects what its
 * reply callback receives.
 */
#pragma once
// An app_handle without a window: records events and quits.
#include "host/shell/app_handle.h"

#include <optional>
#include <utility>
#include <vector>

namespace quavrix::shell::testing {

class fake_app final : public app_handle {
public:
    explicit fake_app(capability cap = {}) : m_cap(std::move(cap)) {}
    state_registry& states() override { return registry; }
    const capability& permissions() const override { return m_cap; }
    void emit(std::string event, nlohmann::json payload) override {
        events.emplace_back(std::move(event), std::move(payload));
    }
    void quit(int status) override { quit_status = status; }
    void relaunch() override { relaunched = true; }

    state_registry registry;
    std::vector<std::pair<std::string, nlohmann::json>> events;
    std::optional<int> quit_status;
    bool relaunched = false;

private:
    capability m_cap;
};

// Runs one call through `route` and returns what the page would get.
template <class Route>
reply call(Route&& route, std::string cmd, nlohmann::json args, std::string origin = "quavrix://localhost",
           std::string window = "main") {
    std::optional<reply> out;
    int replies = 0;
    route(invocation{std::move(cmd), std::move(args), std::move(window), std::move(origin), [&](reply r) {
                         ++replies;
                         out = std::move(r);
                     }});
    // A route that answers zero times or more than once shows up as an error naming the count
    // instead of a reply.
    if (replies != 1) return std::unexpected("<" + std::to_string(replies) + " replies>");
    return *out;
}

}  // namespace quavrix::shell::testing
