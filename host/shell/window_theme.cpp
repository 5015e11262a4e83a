// The window's own parts (menu bar, its menus, file and about dialogs) in the
// page's theme. The page keeps its theme on the root element's data-theme;
// a script injected at document start watches that attribute and tells the
// shell through plugin:window|set_theme, which switches GTK's dark variant.
#include "host/shell/args.h"
#include "host/shell/gtk_parts.h"

#include <optional>
#include <string>

namespace quavrix::shell {

namespace {

constexpr std::string_view follow_script = R"JS((() => {
  const host = window.quavrixHost;
  if (!host) return;
  let told = null;
  const tell = () => {
    const theme = document.documentElement.getAttribute('data-theme') === 'dark' ? 'dark' : 'light';
    if (theme === told) return;
    told = theme;
    host.invoke('plugin:window|set_theme', { value: theme }).catch(() => {});
  };
  const watch = () => {
    if (!document.documentElement) return false;
    new MutationObserver(tell).observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    tell();
    return true;
  };
  if (!watch()) {
    const wait = new MutationObserver(() => { if (watch()) wait.disconnect(); });
    wait.observe(document, { childList: true });
  }
})();)JS";

// The desktop's own preference, read before the page first changes it:
// `null` gives it back.
std::optional<bool> g_desktop_prefers_dark;

GtkSettings* settings() { return gtk_settings_get_default(); }

bool prefers_dark() {
    gboolean dark = FALSE;
    if (settings() != nullptr) g_object_get(settings(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

// What the window's parts are drawn in: the dark variant, or a theme that is
// dark by name (Adwaita-dark).
bool drawn_dark() {
    if (prefers_dark()) return true;
    char* name = nullptr;
    if (settings() != nullptr) g_object_get(settings(), "gtk-theme-name", &name, nullptr);
    const bool dark = name != nullptr && g_str_has_suffix(name, "-dark");
    g_free(name);
    return dark;
}

void prefer_dark(bool dark) {
    if (settings() == nullptr) return;
    if (!g_desktop_prefers_dark) g_desktop_prefers_dark = prefers_dark();
    if (prefers_dark() != dark) g_object_set(settings(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

}  // namespace

std::string_view theme_follow_script() { return follow_script; }

bool answer_theme_call(std::string_view op, invocation& inv) {
    if (op == "theme") {
        inv.respond(nlohmann::json(drawn_dark() ? "dark" : "light"));
        return true;
    }
    if (op != "set_theme") return false;
    const nlohmann::json value = inv.args.is_object() && inv.args.contains("value") ? inv.args["value"] : nullptr;
    if (value == "light" || value == "dark") {
        prefer_dark(value == "dark");
    } else if (value.is_null()) {
        if (g_desktop_prefers_dark) prefer_dark(*g_desktop_prefers_dark);
    } else {
        const std::string problem =
            value.is_string() ? "unknown variant `" + value.get<std::string>() + "`, expected `light` or `dark`"
                              : "invalid type: " + describe_json(value) + ", expected `light`, `dark` or null";
        inv.respond(std::unexpected("invalid args `value` for command `" + inv.cmd + "`: " + problem));
        return true;
    }
    inv.respond(nullptr);
    return true;
}

}  // namespace quavrix::shell
