#include "host/shell/navigation.h"

#include "host/shell/names.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quavrix::shell {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool is_key_char(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'; }

}  // namespace

bool on_app_origin(std::string_view uri) {
    constexpr std::string_view origin = app_origin;
    if (lower(uri.substr(0, origin.size())) != origin) return false;
    const std::string_view rest = uri.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

navigation_verdict judge_navigation(std::string_view uri, bool user_link) {
    if (on_app_origin(uri)) return navigation_verdict::follow;
    constexpr std::array<std::string_view, 2> blank = {"about:blank", "about:srcdoc"};
    if (std::ranges::find(blank, lower(uri)) != blank.end()) return navigation_verdict::follow;
    const std::size_t colon = uri.find(':');
    if (!user_link || colon == std::string_view::npos) return navigation_verdict::refuse;
    // The opener's URL scope has the last word on what the desktop opens.
    const std::string scheme = lower(uri.substr(0, colon));
    const bool web = (scheme == "http" || scheme == "https") && uri.substr(colon).starts_with("://");
    return web || scheme == "mailto" || scheme == "tel" ? navigation_verdict::open_outside : navigation_verdict::refuse;
}

std::pair<std::string_view, std::string_view> split_call(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos ||
        !std::ranges::all_of(text.substr(0, colon), is_key_char)) {
        return {{}, text};
    }
    return {text.substr(0, colon), text.substr(colon + 1)};
}

void document_gate::load_started() {
    m_key.clear();
    m_loading = true;
}

std::optional<std::string> document_gate::committed(std::string_view uri, std::string fresh_key) {
    m_loading = false;
    m_app_document = on_app_origin(uri);
    m_key = m_app_document ? std::move(fresh_key) : std::string();
    if (m_key.empty()) return std::nullopt;
    return m_key;
}

std::optional<std::string> document_gate::finished(std::string fresh_key) {
    if (!m_loading) return std::nullopt;
    m_loading = false;
    if (!m_app_document || fresh_key.empty()) return std::nullopt;
    m_key = std::move(fresh_key);
    return m_key;
}

std::string document_gate::origin_for(std::string_view key) const {
    return !m_key.empty() && key == m_key ? std::string(app_origin) : std::string();
}

}  // namespace quavrix::shell
