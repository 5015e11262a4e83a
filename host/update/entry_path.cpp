#include "host/update/entry_path.h"

namespace quavrix::update {

std::expected<std::optional<std::string>, std::string> strip_first_component(std::string_view entry) {
    if (entry.empty()) return std::unexpected(std::string("archive entry with an empty path"));
    if (entry.front() == '/') return std::unexpected("archive entry with an absolute path: " + std::string(entry));
    std::string out;
    bool first = true;
    while (!entry.empty()) {
        auto slash = entry.find('/');
        auto part = entry.substr(0, slash);
        entry = slash == std::string_view::npos ? std::string_view{} : entry.substr(slash + 1);
        if (part == "..") return std::unexpected(std::string("archive entry that leaves its folder (..)"));
        if (part.empty() || part == ".") continue;
        if (first) {
            first = false;
            continue;
        }
        if (!out.empty()) out += '/';
        out += part;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::string_view first_component(std::string_view entry) {
    while (!entry.empty()) {
        auto slash = entry.find('/');
        auto part = entry.substr(0, slash);
        if (!part.empty() && part != ".") return part;
        if (slash == std::string_view::npos) break;
        entry = entry.substr(slash + 1);
    }
    return {};
}

}  // namespace quavrix::update
