#pragma once
// The names the page, the shell and the application meet by. Literals, so
// .data() is a NUL-terminated C string for GTK and WebKit calls.
#include <string_view>

namespace quavrix::shell {

// The app-private scheme the page bundle is served on, and its one origin.
inline constexpr std::string_view app_scheme = "quavrix";
inline constexpr std::string_view app_origin = "quavrix://localhost";
// The script message handler the bridge posts to (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view script_channel = "quavrix";

}  // namespace quavrix::shell
