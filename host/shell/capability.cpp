#include "host/shell/capability.h"

#include <algorithm>

namespace quavrix::shell {

bool covers(const capability& cap, std::string_view window, std::string_view origin) {
    return std::ranges::find(cap.windows, window) != cap.windows.end() &&
           std::ranges::find(cap.origins, origin) != cap.origins.end();
}

bool allows(const capability& cap, std::string_view window, std::string_view origin, std::string_view command) {
    return covers(cap, window, origin) && cap.commands.contains(command);
}

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one backtrack point: linear enough for URLs.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool url_in_scope(const capability& cap, std::string_view url) {
    if (std::ranges::any_of(url, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
        return false;
    }
    return std::ranges::any_of(cap.open_url_scope, [&](const std::string& g) { return glob_match(g, url); });
}

}  // namespace quavrix::shell
