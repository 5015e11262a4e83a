#pragma once
// The window shell: assemble an application (facilities, managed state, the
// host's command handler), build it from the application context, run it.
// No GTK or WebKit type appears here.
#include "host/shell/app_info.h"
#include "host/shell/asset_bundle.h"
#include "host/shell/capability.h"
#include "host/shell/facility.h"
#include "host/shell/managed_state.h"
#include "host/shell/render_choice.h"
#include "host/shell/router.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quavrix::shell {

struct window_config {
    std::string label;  // "main"
    std::string title;
    std::string url;  // relative to the app-private origin
    int width = 0, height = 0;          // web view size, logical pixels
    int min_width = 0, min_height = 0;  // web view minimum
};

struct app_context {
    identity id;
    std::vector<window_config> windows;
    asset_bundle assets;
    capability permissions;
    nlohmann::json plugin_settings;  // one section per facility name
    std::span<const std::uint8_t> window_icon_rgba;  // 32×32 RGBA
};

// Host events from any thread, including ones that exist before the
// application does (the MIDI bridge is made first). Until the application
// runs, events go nowhere.
class event_sink {
public:
    void emit(std::string event, nlohmann::json payload) const;
    void attach(std::function<void(std::string, nlohmann::json)> target);

private:
    std::function<void(std::string, nlohmann::json)> m_target;
    std::atomic<bool> m_ready{false};
};

class application {
public:
    virtual ~application() = default;
    // Runs the event loop on the calling (main) thread; returns the status.
    virtual int run() = 0;
    virtual bool relaunch_requested() const = 0;
};

class builder {
public:
    builder();
    ~builder();
    builder& plugin(std::unique_ptr<facility> f);
    template <class T>
    builder& manage(T value) {
        states().manage(std::move(value));
        return *this;
    }
    builder& invoke_handler(command_handler handler);
    // The path choose_rendering() took; WebKit's compositing follows it.
    builder& render(render_path path);
    std::shared_ptr<event_sink> events() const;
    // Fails with "failed to initialize plugin `{name}`: {reason}" and the like.
    std::expected<std::unique_ptr<application>, std::string> build(app_context context);

private:
    state_registry& states();
    struct impl;
    std::unique_ptr<impl> m_impl;
};

// How the window is drawn on this machine (see render_choice.h): the GPU
// path or the cairo one, the user's GSK_RENDERER winning and
// QUAVRIX_RENDERER=gpu|software forcing either. Must run before GTK starts;
// sets the environment for the choice, which programs started for the user
// do not inherit (user_environment.h).
struct rendering {
    render_path path = render_path::software;
};
rendering choose_rendering();

}  // namespace quavrix::shell
