#include "host/shell/opener.h"

#include "host/shell/user_environment.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

namespace quavrix::shell {

namespace {

// The launched program gets the user's environment (user_environment.h),
// not this process's: the variables set here for the window suit it alone.
// GIO adds what belongs to the launch itself (the display, the startup
// notification) on top of it.
void give_user_environment(GAppLaunchContext* context) {
    gchar** current = g_app_launch_context_get_environment(context);
    for (gchar** e = current; e != nullptr && *e != nullptr; ++e) {
        const std::string entry(*e);
        g_app_launch_context_unsetenv(context, entry.substr(0, entry.find('=')).c_str());
    }
    g_strfreev(current);
    for (const std::string& entry : user_environment()) {
        const auto eq = entry.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        g_app_launch_context_setenv(context, entry.substr(0, eq).c_str(), entry.c_str() + eq + 1);
    }
}

}  // namespace

url_launcher desktop_url_launcher() {
    return [](const std::string& url) -> std::expected<void, std::string> {
        // The display's context also carries the startup notification and
        // the display itself.
        GdkDisplay* display = gdk_display_get_default();
        GAppLaunchContext* context = display != nullptr
                                         ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))
                                         : g_app_launch_context_new();
        give_user_environment(context);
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
