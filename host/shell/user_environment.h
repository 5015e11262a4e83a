#pragma once
// The environment the user started the application with.
//
// The application sets variables for itself before GTK starts (the renderer
// choice, the plugin path of its bundled audio output). They suit this
// process and its web processes only: a browser started with them loses its
// GPU rendering, and a relaunched application would take them for the
// user's own choices. Every program started for the user (the browser, the
// relaunched application, the administrator step of an update) gets the
// environment captured here instead, once, before anything changes it.
//
// Header-only, so that the updater's administrator step shares the one copy
// without linking the window shell.
#include <unistd.h>  // environ

#include <string>
#include <string_view>
#include <vector>

namespace quavrix::shell {

namespace detail {

struct captured_environment {
    bool taken = false;
    std::vector<std::string> entries;  // "NAME=value"
    std::vector<char*> pointers;       // into entries, null-terminated
};

inline captured_environment& captured() {
    static captured_environment c;
    return c;
}

}  // namespace detail

// Variables addressed to this start alone: the desktop's startup-notification
// tokens, which GTK consumes for the window it opens. Passed on, they would
// make the desktop attribute another program's window to this start.
inline bool start_only_variable(std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return name == "DESKTOP_STARTUP_ID" || name == "XDG_ACTIVATION_TOKEN";
}

// Call first thing in main, before any variable is set or GTK starts; later
// calls do nothing.
inline void capture_user_environment() {
    auto& c = detail::captured();
    if (c.taken) return;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (!start_only_variable(*e)) c.entries.emplace_back(*e);
    }
    for (auto& entry : c.entries) c.pointers.push_back(entry.data());
    c.pointers.push_back(nullptr);
    c.taken = true;
}

// For execve-style calls: the captured environment, or this process's own
// where nothing was captured (unit tests of the parts that start programs).
inline char* const* user_environ() {
    auto& c = detail::captured();
    return c.taken ? c.pointers.data() : environ;
}

// The same as "NAME=value" entries.
inline std::vector<std::string> user_environment() {
    std::vector<std::string> out;
    for (char* const* e = user_environ(); e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
    return out;
}

}  // namespace quavrix::shell
