#pragma once
// Internal to the shell: the GTK/WebKit pieces the application is made of.
// Never included from a public header.
#include "host/shell/application.h"
#include "host/shell/invocation.h"
#include "host/shell/names.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <vector>

namespace quavrix::shell {

// Serves the bundle on quavrix://localhost/, registered secure and CORS-enabled.
void register_app_scheme(const asset_bundle* bundle);

struct web_view_hooks {
    // Every frame of every page can post on the script channel; only the
    // bridge injected into the top frame knows this key and puts it before
    // each call, so a call without it came from another frame (an iframe of
    // any origin) or was forged, and has no origin the capability covers.
    std::string call_key;
    // raw: the call's JSON text; from_bridge: it carried the key.
    std::function<void(std::string raw, bool from_bridge, responder respond)> on_call;
    std::function<void()> on_load_started;
    std::function<void()> on_load_finished;
};

// scripts: injected in order at document start into the top frame.
// accelerated: WebKit composites with the GPU (the GPU rendering path);
// otherwise it paints on the CPU.
WebKitWebView* create_web_view(const std::string& identifier, const std::vector<std::string>& scripts,
                               web_view_hooks* hooks, bool accelerated);

// "scheme://host[:port]" of a URI; empty when it has none.
std::string origin_of(const char* uri);

// The standard menu bar model and its actions on app and window.
GMenuModel* build_menu_model();
void install_app_actions(GtkApplication* app, const identity& id);
void install_window_actions(GtkApplicationWindow* window, WebKitWebView* view);
// win.zoom-in, win.zoom-out, win.zoom-reset on the page, kept in its storage.
void install_zoom_actions(GtkApplicationWindow* window, WebKitWebView* view);

// The identifier as program name (before GTK starts) and X11 WM_CLASS (after).
void name_program(const std::string& identifier);
void name_x11_class(const std::string& identifier);

// Read-only queries of the core "window" facility on this window.
bool answer_window_query(std::string_view op, GtkWindow* window, GtkWidget* content, invocation& inv);

#ifdef QUAVRIX_TEST_HOOKS
// QUAVRIX_TEST_SCRIPT: the script text to run after each page load, or "".
std::string test_script();
// QUAVRIX_TEST_SCRIPT_AT=start: inject it at document start instead.
bool test_script_at_start();
// The test_report command; true when it handled the call.
bool handle_test_report(invocation& inv, app_handle& app);
#endif

}  // namespace quavrix::shell
