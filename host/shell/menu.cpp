// The standard menu bar: stock actions, and the page zoom of the View menu.
#include "host/shell/gtk_parts.h"

namespace quavrix::shell {

namespace {

struct accel_row {
    const char* action;
    const char* accels[4];
};

// Row format: detailed action name, then up to three accelerators.
constexpr accel_row accel_table[] = {
    {"app.quit", {"<Control>q", nullptr}},
    {"win.close", {"<Control>w", nullptr}},
    {"win.undo", {"<Control>z", nullptr}},
    {"win.redo", {"<Control><Shift>z", "<Control>y", nullptr}},
    {"win.cut", {"<Control>x", nullptr}},
    {"win.copy", {"<Control>c", nullptr}},
    {"win.paste", {"<Control>v", nullptr}},
    {"win.select-all", {"<Control>a", nullptr}},
    {"win.fullscreen", {"F11", nullptr}},
    // Ctrl+= is where Ctrl++ sits on most layouts; the keypad keys too.
    {"win.zoom-in", {"<Control>equal", "<Control>plus", "<Control>KP_Add", nullptr}},
    {"win.zoom-out", {"<Control>minus", "<Control>KP_Subtract", nullptr}},
    {"win.zoom-reset", {"<Control>0", "<Control>KP_0", nullptr}},
};

GMenu* section(std::initializer_list<std::pair<const char*, const char*>> items) {
    GMenu* menu = g_menu_new();
    for (const auto& [label, action] : items) g_menu_append(menu, label, action);
    return menu;
}

void add_submenu(GMenu* bar, const char* label, std::initializer_list<GMenu*> sections) {
    GMenu* menu = g_menu_new();
    for (GMenu* s : sections) {
        g_menu_append_section(menu, nullptr, G_MENU_MODEL(s));
        g_object_unref(s);
    }
    g_menu_append_submenu(bar, label, G_MENU_MODEL(menu));
    g_object_unref(menu);
}

void run_editing(GSimpleAction*, GVariant*, gpointer data) {
    auto* view = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(data), "quavrix-view"));
    const char* command = static_cast<const char*>(g_object_get_data(G_OBJECT(data), "quavrix-command"));
    if (view != nullptr && command != nullptr) webkit_web_view_execute_editing_command(view, command);
}

}  // namespace

GMenuModel* build_menu_model() {
    GMenu* bar = g_menu_new();
    add_submenu(bar, "_Quavrix", {section({{"_About Quavrix", "app.about"}}), section({{"_Quit", "app.quit"}})});
    add_submenu(bar, "_File", {section({{"_Close Window", "win.close"}})});
    add_submenu(bar, "_Edit", {section({{"_Undo", "win.undo"}, {"_Redo", "win.redo"}}),
                               section({{"Cu_t", "win.cut"}, {"_Copy", "win.copy"}, {"_Paste", "win.paste"},
                                        {"Select _All", "win.select-all"}})});
    add_submenu(bar, "_View", {section({{"Zoom _In", "win.zoom-in"}, {"Zoom _Out", "win.zoom-out"},
                                        {"_Actual Size", "win.zoom-reset"}}),
                               section({{"_Full Screen", "win.fullscreen"}})});
    add_submenu(bar, "_Window", {section({{"_Minimize", "win.minimize"}, {"_Zoom", "win.zoom"}}),
                                 section({{"_Close Window", "win.close"}})});
    add_submenu(bar, "_Help", {section({{"_About Quavrix", "app.about"}})});
    return G_MENU_MODEL(bar);
}

void install_app_actions(GtkApplication* app, const identity& id) {
    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect_swapped(quit, "activate", G_CALLBACK(g_application_quit), app);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
    g_object_unref(quit);

    GSimpleAction* about = g_simple_action_new("about", nullptr);
    auto* name = g_strdup(id.product_name.c_str());
    auto* version = g_strdup(id.version.c_str());
    // The icon theme names the application's icons by its identifier.
    auto* icon = g_strdup(id.identifier.c_str());
    g_object_set_data_full(G_OBJECT(about), "name", name, g_free);
    g_object_set_data_full(G_OBJECT(about), "version", version, g_free);
    g_object_set_data_full(G_OBJECT(about), "icon", icon, g_free);
    g_signal_connect(about, "activate", G_CALLBACK(+[](GSimpleAction* self, GVariant*, gpointer data) {
                         GtkWindow* parent = gtk_application_get_active_window(GTK_APPLICATION(data));
                         gtk_show_about_dialog(parent, "program-name", g_object_get_data(G_OBJECT(self), "name"),
                                               "version", g_object_get_data(G_OBJECT(self), "version"),
                                               "comments", "Jazz piano voicing practice", "logo-icon-name",
                                               g_object_get_data(G_OBJECT(self), "icon"), nullptr);
                     }),
                     app);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(about));
    g_object_unref(about);

    for (const auto& row : accel_table) gtk_application_set_accels_for_action(app, row.action, row.accels);
}

void install_window_actions(GtkApplicationWindow* window, WebKitWebView* view) {
    const std::pair<const char*, const char*> editing[] = {
        {"undo", WEBKIT_EDITING_COMMAND_UNDO}, {"redo", WEBKIT_EDITING_COMMAND_REDO},
        {"cut", WEBKIT_EDITING_COMMAND_CUT},   {"copy", WEBKIT_EDITING_COMMAND_COPY},
        {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
    };
    for (const auto& [name, command] : editing) {
        GSimpleAction* action = g_simple_action_new(name, nullptr);
        g_object_set_data(G_OBJECT(action), "quavrix-view", view);
        g_object_set_data(G_OBJECT(action), "quavrix-command", const_cast<char*>(command));
        g_signal_connect(action, "activate", G_CALLBACK(run_editing), action);
        g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
        g_object_unref(action);
    }
    const std::pair<const char*, GCallback> window_ops[] = {
        {"close", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer w) { gtk_window_close(GTK_WINDOW(w)); })},
        {"minimize", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer w) { gtk_window_minimize(GTK_WINDOW(w)); })},
        {"zoom", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer w) {
             if (gtk_window_is_maximized(GTK_WINDOW(w))) gtk_window_unmaximize(GTK_WINDOW(w));
             else gtk_window_maximize(GTK_WINDOW(w));
         })},
        {"fullscreen", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer w) {
             if (gtk_window_is_fullscreen(GTK_WINDOW(w))) gtk_window_unfullscreen(GTK_WINDOW(w));
             else gtk_window_fullscreen(GTK_WINDOW(w));
         })},
    };
    for (const auto& [name, callback] : window_ops) {
        GSimpleAction* action = g_simple_action_new(name, nullptr);
        g_signal_connect(action, "activate", callback, window);
        g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
        g_object_unref(action);
    }
    install_zoom_actions(window, view);
}

}  // namespace quavrix::shell
