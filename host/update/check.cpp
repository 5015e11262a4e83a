#include "host/update/check.h"

namespace quavrix::update {

std::expected<std::optional<fetched_manifest>, std::string> fetch_manifest(std::span<const std::string> endpoints,
                                                                           const fetch_fn& fetch, const log_fn& log) {
    std::optional<std::string> remembered;
    for (const auto& url : endpoints) {
        auto res = fetch(url);
        if (!res) {
            remembered = res.error();
            continue;
        }
        if (res->status == 204) return std::nullopt;
        if (res->status < 200 || res->status > 299) {
            log("update endpoint " + url + " answered " + std::to_string(res->status) + " " + res->reason);
            continue;
        }
        nlohmann::json doc;
        try {
            doc = nlohmann::json::parse(res->body);
        } catch (const nlohmann::json::exception& e) {
            return std::unexpected(std::string(e.what()));
        }
        auto parsed = parse_manifest(doc);
        if (!parsed) {
            remembered = parsed.error();
            continue;
        }
        return fetched_manifest{std::move(*parsed), std::move(doc)};
    }
    if (remembered) return std::unexpected(*remembered);
    return std::unexpected(std::string(no_valid_manifest));
}

std::expected<std::optional<offer>, std::string> evaluate(fetched_manifest fetched, const semver& current,
                                                          std::span<const std::string_view> keys) {
    auto entry = select_platform(fetched.parsed, keys);
    if (!entry) return std::unexpected(entry.error());
    if (compare(fetched.parsed.version, current) <= 0) return std::nullopt;
    return offer{std::move(fetched.parsed.version), std::move(*entry), std::move(fetched.parsed.notes),
                 std::move(fetched.parsed.pub_date), std::move(fetched.raw)};
}

nlohmann::json update_record(std::uint64_t rid, const std::string& current_version, const offer& o) {
    auto opt = [](const std::optional<std::string>& s) { return s ? nlohmann::json(*s) : nlohmann::json(nullptr); };
    return {
        {"rid", rid},
        {"currentVersion", current_version},
        {"version", o.version.to_string()},
        {"date", opt(o.pub_date)},
        {"body", opt(o.notes)},
        {"rawJson", o.raw},
    };
}

}  // namespace quavrix::update
