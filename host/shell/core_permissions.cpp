// The shell's default grant for its core facilities. Row format:
// facility, then its granted operations. Window-changing operations (close,
// destroy, hide, show, create, resize, move, set_*) are deliberately absent.
#include "host/shell/capability.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace quavrix::shell {

namespace {

struct grant_row {
    std::string_view facility;
    std::initializer_list<std::string_view> ops;
};

const std::array<grant_row, 9> core_grants{{
    {"app", {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
             "remove_listener"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
              "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
              "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
              "is_checked", "set_checked", "set_icon"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
              "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}},
    {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"window", {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
                "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
                "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
                "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
                "cursor_position", "theme", "is_always_on_top", "internal_toggle_maximize"}},
}};

}  // namespace

std::set<std::string, std::less<>> core_default_commands() {
    std::set<std::string, std::less<>> out;
    for (const auto& row : core_grants) {
        for (std::string_view op : row.ops) out.insert("plugin:" + std::string(row.facility) + "|" + std::string(op));
    }
    return out;
}

}  // namespace quavrix::shell
