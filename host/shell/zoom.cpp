// Zooming the whole page (WebKit's zoom level) from the View menu and
// Ctrl+= / Ctrl+- / Ctrl+0. The level is kept in the page's own local storage
// under qx-zoom, like its other settings; the host stores nothing itself and
// reads the level back at every load, before the page is first drawn.
#include "host/shell/gtk_parts.h"
#include "host/shell/zoom_levels.h"

#include <cstdio>

namespace quavrix::shell {

namespace {

constexpr const char* read_script = "(() => { try { return localStorage.getItem('qx-zoom') ?? ''; }"
                                    " catch (e) { return ''; } })()";

// The page sizes its staves from the window's size at 100 % (see the page's
// styles), so it is told the level as --page-zoom on its root; with `keep`,
// the level is also stored for the next start. Only a number the host
// formatted itself goes into the script.
void tell_page(WebKitWebView* view, double level, bool keep) {
    char script[256];
    const int n = std::snprintf(script, sizeof script,
                                "document.documentElement?.style.setProperty('--page-zoom', '%g');", level);
    if (keep) {
        std::snprintf(script + n, sizeof script - n, "try { localStorage.setItem('qx-zoom', '%g'); } catch (e) {}",
                      level);
    }
    webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void apply(WebKitWebView* view, double level) {
    webkit_web_view_set_zoom_level(view, level);
    tell_page(view, level, true);
}

void on_stored_level(GObject* source, GAsyncResult* result, gpointer) {
    auto* view = WEBKIT_WEB_VIEW(source);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
    if (value == nullptr) {
        g_clear_error(&error);
        return;
    }
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        const double level = parse_zoom(text).value_or(1.0);
        webkit_web_view_set_zoom_level(view, level);
        tell_page(view, level, false);
        g_free(text);
    }
    g_object_unref(value);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    webkit_web_view_evaluate_javascript(view, read_script, -1, nullptr, nullptr, nullptr, on_stored_level, nullptr);
}

void zoom_by(GSimpleAction*, GVariant*, gpointer data, int step) {
    auto* view = WEBKIT_WEB_VIEW(data);
    apply(view, step == 0 ? 1.0 : step_zoom(webkit_web_view_get_zoom_level(view), step));
}

}  // namespace

void install_zoom_actions(GtkApplicationWindow* window, WebKitWebView* view) {
    const std::pair<const char*, GCallback> actions[] = {
        {"zoom-in", G_CALLBACK(+[](GSimpleAction* a, GVariant* p, gpointer d) { zoom_by(a, p, d, 1); })},
        {"zoom-out", G_CALLBACK(+[](GSimpleAction* a, GVariant* p, gpointer d) { zoom_by(a, p, d, -1); })},
        {"zoom-reset", G_CALLBACK(+[](GSimpleAction* a, GVariant* p, gpointer d) { zoom_by(a, p, d, 0); })},
    };
    for (const auto& [name, callback] : actions) {
        GSimpleAction* action = g_simple_action_new(name, nullptr);
        g_signal_connect(action, "activate", callback, view);
        g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
        g_object_unref(action);
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace quavrix::shell
