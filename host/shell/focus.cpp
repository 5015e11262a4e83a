// The keyboard belongs to the page. GTK moves the focus to the menu bar when
// F10 or a mnemonic opens a menu and leaves it on the bar (or on no widget
// at all) once the menu closes; keys pressed there never reach the page, so
// Space no longer advances and Tab only walks the bar. Whenever the focus
// settles outside the page and outside an open menu, it goes back to the web
// view. The page itself keeps Tab going round its own controls.
#include "host/shell/gtk_parts.h"

namespace quavrix::shell {

namespace {

struct focus_keeper {
    GtkWindow* window;
    GtkWidget* view;
    guint pending = 0;
};

bool belongs_to_page(GtkWidget* focus, GtkWidget* view) {
    return focus == view || (focus != nullptr && gtk_widget_is_ancestor(focus, view));
}

// A widget inside a popover: an open menu, which has the keyboard until it
// closes.
bool in_open_menu(GtkWidget* focus) {
    return focus != nullptr && gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) != nullptr;
}

gboolean settle(gpointer data) {
    auto* keeper = static_cast<focus_keeper*>(data);
    keeper->pending = 0;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(keeper->window));
    if (!belongs_to_page(focus, keeper->view) && !in_open_menu(focus)) gtk_widget_grab_focus(keeper->view);
    return G_SOURCE_REMOVE;
}

// Judged once GTK has finished moving the focus: opening a menu passes
// through the bar's item on the way into the menu.
void on_focus_changed(GObject*, GParamSpec*, gpointer data) {
    auto* keeper = static_cast<focus_keeper*>(data);
    if (keeper->pending == 0) keeper->pending = g_idle_add(settle, keeper);
}

void forget(gpointer data, GClosure*) {
    auto* keeper = static_cast<focus_keeper*>(data);
    if (keeper->pending != 0) g_source_remove(keeper->pending);
    delete keeper;
}

}  // namespace

void keep_focus_in_page(GtkWindow* window, WebKitWebView* view) {
    auto* keeper = new focus_keeper{window, GTK_WIDGET(view)};
    g_signal_connect_data(window, "notify::focus-widget", G_CALLBACK(on_focus_changed), keeper, forget,
                          GConnectFlags{});
}

}  // namespace quavrix::shell
