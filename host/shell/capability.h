#pragma once
// The resolved permission tables: which "plugin:" operations the page may
// call, from which window and which origin, and which URLs the opener may open.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quavrix::shell {

struct capability {
    std::vector<std::string> windows;                 // window labels, e.g. "main"
    std::vector<std::string> origins;                 // e.g. "quavrix://localhost"
    std::set<std::string, std::less<>> commands;      // e.g. "plugin:event|listen"
    std::vector<std::string> open_url_scope;          // globs, e.g. "https://*"
};

// Whether this window and origin are covered by the capability at all.
bool covers(const capability& cap, std::string_view window, std::string_view origin);
bool allows(const capability& cap, std::string_view window, std::string_view origin, std::string_view command);

// '*' matches any run of characters; everything else literally.
bool glob_match(std::string_view pattern, std::string_view text);
// Also refuses URLs holding whitespace or control characters, which no
// desktop handler should be asked to interpret.
bool url_in_scope(const capability& cap, std::string_view url);

// The shell's default grant for its core facilities (read-only window and
// web-view queries, events, app information, paths, images, menus, tray).
std::set<std::string, std::less<>> core_default_commands();

}  // namespace quavrix::shell
