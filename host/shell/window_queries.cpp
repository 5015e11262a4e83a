// Read-only queries of the core "window" facility. Sizes are physical pixels
// (logical size × scale factor); inner size is the web view's.
#include "host/shell/gtk_parts.h"

namespace quavrix::shell {

namespace {

nlohmann::json size_of(GtkWidget* widget) {
    const int scale = gtk_widget_get_scale_factor(widget);
    return {{"width", gtk_widget_get_width(widget) * scale}, {"height", gtk_widget_get_height(widget) * scale}};
}

}  // namespace

bool answer_window_query(std::string_view op, GtkWindow* window, GtkWidget* content, invocation& inv) {
    GtkWidget* widget = GTK_WIDGET(window);
    nlohmann::json value;
    if (op == "title") {
        const char* title = gtk_window_get_title(window);
        value = title ? title : "";
    } else if (op == "inner_size") {
        value = size_of(content);
    } else if (op == "outer_size") {
        value = size_of(widget);
    } else if (op == "scale_factor") {
        value = gtk_widget_get_scale_factor(widget);
    } else if (op == "is_maximized") {
        value = static_cast<bool>(gtk_window_is_maximized(window));
    } else if (op == "is_fullscreen") {
        value = static_cast<bool>(gtk_window_is_fullscreen(window));
    } else if (op == "is_resizable") {
        value = static_cast<bool>(gtk_window_get_resizable(window));
    } else if (op == "is_decorated") {
        value = static_cast<bool>(gtk_window_get_decorated(window));
    } else if (op == "is_visible") {
        value = static_cast<bool>(gtk_widget_get_visible(widget));
    } else if (op == "is_focused") {
        value = static_cast<bool>(gtk_window_is_active(window));
    } else if (op == "is_closable") {
        value = static_cast<bool>(gtk_window_get_deletable(window));
    } else if (op == "get_all_windows") {
        value = nlohmann::json::array({"main"});
    } else {
        return false;
    }
    inv.respond(std::move(value));
    return true;
}

}  // namespace quavrix::shell
