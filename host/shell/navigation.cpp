#include "host/shell/navigation.h"

#include "host/shell/names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace quavrix::shell {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The origin itself, then a path, query or fragment; never a longer host
// ("localhost.example") or a port.
bool on_app_origin(std::string_view uri) {
    constexpr std::string_view origin = app_origin;
    if (lower(uri.substr(0, origin.size())) != origin) return false;
    const std::string_view rest = uri.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

bool navigation_allowed(std::string_view uri) {
    if (on_app_origin(uri)) return true;
    const std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string scheme = lower(uri.substr(0, colon));
    if (scheme == "http" || scheme == "https") return uri.substr(colon).starts_with("://");
    constexpr std::array<std::string_view, 2> blank = {"about:blank", "about:srcdoc"};
    return std::ranges::find(blank, lower(uri)) != blank.end();
}

}  // namespace quavrix::shell
