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

// {rid, currentVersion, version, date, body, rawJson} as the page receives it.
nlohmann::json update_record(std::uint64_t rid, const std::string& current_version, const offer& o);

}  // namespace quavrix::update
