// The platform's floor for scripts/bench: the least a GTK 4 + WebKitGTK
// program can be while showing one drawing. One window of the application's
// size with one web view under the same renderer settings as the
// application on the same machine (QUAVRIX_RENDERER=gpu|software, as set by
// the harness; see host/shell/render_choice.cpp) showing one inline SVG staff.
// Prints {"chordAt": <ms since the epoch>, "paintedAt": <ms>} once the SVG
// exists in the page and once it has been painted (measured as
// bench/startup-app.js does), stays 1.5 s (the memory sampler keeps
// reading), then exits.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* page =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>floor</title></head><body>"
    "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='260' viewBox='0 0 600 260'>"
    "<g stroke='#000' stroke-width='1'>"
    "<path d='M10 40H590M10 50H590M10 60H590M10 70H590M10 80H590'/>"
    "<path d='M10 160H590M10 170H590M10 180H590M10 190H590M10 200H590'/>"
    "<path d='M10 40V200M590 40V200'/></g>"
    "<g fill='#000'><ellipse cx='300' cy='65' rx='6' ry='4.5'/><ellipse cx='300' cy='55' rx='6' ry='4.5'/>"
    "<ellipse cx='300' cy='45' rx='6' ry='4.5'/><ellipse cx='300' cy='185' rx='6' ry='4.5'/></g>"
    "</svg>"
    "<script>const chordAt = Date.now(); requestAnimationFrame(() => setTimeout(() => "
    "window.webkit.messageHandlers.floor.postMessage(JSON.stringify({chordAt, paintedAt: Date.now()}))))</script>"
    "</body></html>";

static GtkWidget* window;

static gboolean quit(gpointer loop) {
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

static void on_drawn(WebKitUserContentManager* manager, JSCValue* value, gpointer loop) {
    (void)manager;
    char* text = jsc_value_to_string(value);
    printf("%s\n", text);
    fflush(stdout);
    g_free(text);
    g_timeout_add(1500, quit, loop);
}

int main(void) {
    const char* path = getenv("QUAVRIX_RENDERER");
    const gboolean gpu = path != NULL && strcmp(path, "gpu") == 0;
    if (!gpu) {
        setenv("GSK_RENDERER", "cairo", 1);
        setenv("GDK_DEBUG", "gl-disable", 0);
        setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    }
    gtk_init();
    GMainLoop* loop = g_main_loop_new(NULL, FALSE);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(
        settings, gpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(manager, "floor", NULL);
    g_signal_connect(manager, "script-message-received::floor", G_CALLBACK(on_drawn), loop);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager", manager, NULL));
    window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_window_set_child(GTK_WINDOW(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(loop);
    return 0;
}
