#include "host/shell/opener.h"

#include "host/shell/args.h"

namespace quavrix::shell {

namespace {

// Primary-button clicks without Meta/Alt on the nearest <a> along the composed
// path: when it targets "_blank" or Ctrl/Shift is held and the scheme is one
// the desktop should handle, the app opens it outside and the page stays put.
constexpr std::string_view click_script = R"JS((() => {
  'use strict';
  const host = window.quavrixHost;
  if (!host) return;
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((el) => el instanceof Node && el.nodeName === 'A');
    if (!anchor || !anchor.href) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href);
    } catch {
      return;
    }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    event.preventDefault();
    host.opener.openUrl(url.toString()).catch((e) => console.error(e));
  });
})();
)JS";

constexpr std::string_view ns = R"JS(opener: {
      openUrl: (url) => invoke('plugin:opener|open_url', { url }),
    })JS";

}  // namespace

std::string_view opener_facility::init_script() const { return click_script; }
std::string_view opener_facility::js_namespace() const { return ns; }

std::expected<void, std::string> opener_facility::init(const nlohmann::json&, app_handle& app) {
    m_cap = &app.permissions();
    return {};
}

bool opener_facility::handle(std::string_view op, invocation& inv, app_handle&) {
    if (op != "open_url") return false;
    auto url = require_string(inv.args, "plugin:opener|open_url", "url");
    if (!url) {
        inv.respond(std::unexpected(url.error()));
    } else if (m_cap == nullptr || !url_in_scope(*m_cap, *url)) {
        inv.respond(std::unexpected("Not allowed to open url " + *url));
    } else if (auto opened = m_launch ? m_launch(*url) : std::expected<void, std::string>{}; !opened) {
        inv.respond(std::unexpected(opened.error()));
    } else {
        inv.respond(nullptr);
    }
    return true;
}

}  // namespace quavrix::shell
