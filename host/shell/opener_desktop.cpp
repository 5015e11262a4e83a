#include "host/shell/opener.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

namespace quavrix::shell {

url_launcher desktop_url_launcher(std::vector<std::string> own_variables) {
    return [own = std::move(own_variables)](const std::string& url) -> std::expected<void, std::string> {
        // The renderer choice suits this window only; a browser started with
        // it would lose its GPU rendering. The display's context also carries
        // the startup notification and the display itself.
        GdkDisplay* display = gdk_display_get_default();
        GAppLaunchContext* context = display != nullptr
                                         ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))
                                         : g_app_launch_context_new();
        for (const std::string& name : own) g_app_launch_context_unsetenv(context, name.c_str());
        GError* error = nullptr;
        const gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
        g_object_unref(context);
        if (ok) return {};
        std::string text = error != nullptr ? error->message : "cannot open " + url;
        g_clear_error(&error);
        return std::unexpected(text);
    };
}

}  // namespace quavrix::shell
