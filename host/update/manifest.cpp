#include "host/update/manifest.h"

#include "host/update/rfc3339.h"

namespace quavrix::update {
namespace {

using json = nlohmann::json;

// A manifest field counts as absent when missing or null; present, it must be a string.
std::expected<std::optional<std::string>, std::string> optional_string(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return std::unexpected(std::string("manifest field '") + key + "' must be a string");
    return it->get<std::string>();
}

bool looks_like_url(std::string_view s) {
    auto colon = s.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!is_alpha(s[0])) return false;
    for (char c : s.substr(0, colon))
        if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    auto rest = s.substr(colon + 3);
    return !rest.empty() && rest[0] != '/' && rest.find_first_of(" \t\r\n") == std::string_view::npos;
}

std::expected<platform_entry, std::string> parse_entry(const json& obj, std::string_view where) {
    auto fail = [&](std::string_view what) {
        return std::unexpected(std::string(where) + ": " + std::string(what));
    };
    if (!obj.is_object()) return fail("must be an object");
    auto url = optional_string(obj, "url");
    if (!url) return fail(url.error());
    auto sig = optional_string(obj, "signature");
    if (!sig) return fail(sig.error());
    if (!*url) return fail("missing field 'url'");
    if (!looks_like_url(**url)) return fail("'url' is not a URL");
    if (!*sig) return fail("missing field 'signature'");
    platform_entry entry{**url, **sig, std::nullopt};
    if (auto size = obj.find("size"); size != obj.end() && !size->is_null()) {
        if (!size->is_number_unsigned()) return fail("'size' must be a whole number of bytes");
        entry.size = size->get<std::uint64_t>();
    }
    return entry;
}

}  // namespace

std::expected<manifest, std::string> parse_manifest(const json& doc) {
    if (!doc.is_object()) return std::unexpected("the release manifest must be a JSON object");
    manifest m;

    auto version = optional_string(doc, "version");
    if (!version) return std::unexpected(version.error());
    if (!*version) {
        version = optional_string(doc, "name");
        if (!version) return std::unexpected(version.error());
    }
    if (!*version) return std::unexpected("the release manifest has no 'version'");
    auto parsed = parse_semver(strip_leading_v(**version));
    if (!parsed) return std::unexpected("invalid manifest version '" + **version + "': " + parsed.error());
    m.version = std::move(*parsed);

    auto notes = optional_string(doc, "notes");
    if (!notes) return std::unexpected(notes.error());
    m.notes = std::move(*notes);

    auto date = optional_string(doc, "pub_date");
    if (!date) return std::unexpected(date.error());
    if (*date && !is_rfc3339(**date)) return std::unexpected("manifest 'pub_date' is not an RFC 3339 date-time: " + **date);
    m.pub_date = std::move(*date);

    auto platforms = doc.find("platforms");
    if (platforms != doc.end() && !platforms->is_null()) {
        if (!platforms->is_object()) return std::unexpected("manifest field 'platforms' must be an object");
        for (const auto& [key, value] : platforms->items()) m.platforms.emplace(key, value);
        return m;
    }
    auto flat = parse_entry(doc, "release manifest");
    if (!flat) return std::unexpected(flat.error());
    m.flat = std::move(*flat);
    return m;
}

std::expected<platform_entry, std::string> select_platform(const manifest& m, std::span<const std::string_view> keys) {
    if (m.flat) return *m.flat;
    std::string tried;
    for (auto key : keys) {
        if (auto it = m.platforms.find(std::string(key)); it != m.platforms.end())
            return parse_entry(it->second, "platform '" + it->first + "'");
        tried += (tried.empty() ? "" : ", ") + std::string(key);
    }
    return std::unexpected("the release manifest has no entry for this platform (keys tried: " + tried + ")");
}

}  // namespace quavrix::update
