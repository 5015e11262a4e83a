#pragma once
// The release manifest served at the update endpoint: reading, validating and
// choosing this build's platform entry. Pure: no I/O.
#include "host/update/semver.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quavrix::update {

struct platform_entry {
    std::string url;
    std::string signature;  // base64 of the .minisig file text
    std::optional<std::uint64_t> size;  // the archive's size in bytes, when the manifest announces it
};

struct manifest {
    semver version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;         // RFC 3339, as received
    std::optional<platform_entry> flat;          // set only when "platforms" is absent
    // Platform key -> entry as received. Entries are judged only when chosen:
    // a broken entry for another platform is that platform's problem.
    std::map<std::string, nlohmann::json> platforms;
};

std::expected<manifest, std::string> parse_manifest(const nlohmann::json& doc);

// The flat entry, or the first of `keys` present under "platforms"; that
// entry must be valid (no fall-back to a later key past a broken one).
std::expected<platform_entry, std::string> select_platform(const manifest& m, std::span<const std::string_view> keys);

}  // namespace quavrix::update
