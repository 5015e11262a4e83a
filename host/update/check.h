#pragma once
// The update check's decisions: the endpoint loop, the version rule, the
// platform entry and the update record. Pure: the HTTP request is passed in.
#include "host/update/manifest.h"
#include "host/update/semver.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quavrix::update {

struct http_response {
    long status = 0;
    std::string reason;  // from the status line; empty over HTTP/2
    std::string body;
};

using fetch_fn = std::function<std::expected<http_response, std::string>(const std::string& url)>;
using log_fn = std::function<void(const std::string&)>;

struct fetched_manifest {
    manifest parsed;
    nlohmann::json raw;
};

inline constexpr const char* no_valid_manifest = "Could not fetch a valid release JSON from the remote";

// What a hostile or broken update server can make every client hold or show.
// A real manifest is a few kilobytes and nests three levels deep.
inline constexpr std::size_t manifest_size_limit = 1024 * 1024;
inline constexpr std::size_t manifest_depth_limit = 32;
// Notes beyond this are cut (with an ellipsis) in the record the page shows.
inline constexpr std::size_t notes_shown_limit = 16 * 1024;

// Asks each endpoint in turn. nullopt: an endpoint answered 204 (no update).
std::expected<std::optional<fetched_manifest>, std::string> fetch_manifest(std::span<const std::string> endpoints,
                                                                           const fetch_fn& fetch, const log_fn& log);

// A release worth offering: newer than the running version, with our platform's entry.
struct offer {
    semver version;
    platform_entry entry;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    nlohmann::json raw;
};

// The platform entry is required even when the release is not newer, so a
// manifest that forgets this platform is noticed at once rather than at the next release.
std::expected<std::optional<offer>, std::string> evaluate(fetched_manifest fetched, const semver& current,
                                                          std::span<const std::string_view> keys);

// The notes as shown: at most notes_shown_limit bytes, cut on a character boundary.
std::string notes_shown(const std::string& notes);

// {rid, currentVersion, version, date, body, rawJson} as the page receives it.
nlohmann::json update_record(std::uint64_t rid, const std::string& current_version, const offer& o);

}  // namespace quavrix::update
