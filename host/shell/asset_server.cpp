#include "host/shell/asset_server.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace quavrix::shell {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ends_with_ci(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Row format: extension (lower case, with the dot) -> content type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> by_extension{{
    {".html", "text/html"},
    {".htm", "text/html"},
    {".css", "text/css"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".svg", "image/svg+xml"},
    {".json", "application/json"},
    {".csv", "text/csv"},
    {".txt", "text/plain"},
    {".ico", "image/vnd.microsoft.icon"},
    {".rtf", "application/rtf"},
    {".mp4", "video/mp4"},
    {".bin", "application/octet-stream"},
    {".png", "image/png"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".wasm", "application/wasm"},
}};

constexpr std::array<std::uint8_t, 8> png_magic{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string request_path(std::string_view uri) {
    if (auto scheme = uri.find("://"); scheme != std::string_view::npos) {
        uri.remove_prefix(scheme + 3);
        const auto slash = uri.find('/');
        uri = slash == std::string_view::npos ? std::string_view{} : uri.substr(slash);
    }
    if (auto end = uri.find_first_of("?#"); end != std::string_view::npos) uri = uri.substr(0, end);
    return std::string(uri);
}

std::string content_type(std::string_view name, std::span<const std::uint8_t> body) {
    if (!ends_with_ci(name, ".svg") && body.size() >= png_magic.size() &&
        std::equal(png_magic.begin(), png_magic.end(), body.begin())) {
        return "image/png";
    }
    for (const auto& [ext, type] : by_extension) {
        if (ends_with_ci(name, ext)) return std::string(type);
    }
    return "application/octet-stream";
}

std::expected<asset_response, std::string> serve_asset(const asset_bundle& bundle, std::string_view raw_path,
                                                       const debug_log& log) {
    std::string path = percent_decode(raw_path);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";

    // Keys are exact bundle names, so "../x" or "a/../../etc/passwd" can only
    // ever match a stored entry of that literal name, never a file outside.
    for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
        if (auto body = bundle.lookup("/" + candidate)) {
            std::string type = content_type(candidate, *body);
            return asset_response{std::move(*body), std::move(type), "/" + candidate};
        }
    }
    if (log) log("Asset `" + path + "` not found; fallback to index.html");
    if (auto body = bundle.lookup("/index.html")) {
        std::string type = content_type("index.html", *body);
        return asset_response{std::move(*body), std::move(type), "/index.html"};
    }
    return std::unexpected("asset not found: " + path);
}

}  // namespace quavrix::shell
