#include "host/shell/opener.h"

#include <gio/gio.h>

namespace quavrix::shell {

url_launcher desktop_url_launcher() {
    return [](const std::string& url) -> std::expected<void, std::string> {
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
        std::string text = error != nullptr ? error->message : "cannot open " + url;
        g_clear_error(&error);
        return std::unexpected(text);
    };
}

}  // namespace quavrix::shell
