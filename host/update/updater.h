#pragma once
// The updater facility: check, download-and-install. Work runs on worker
// threads; completion callbacks are called on those threads (the shell
// marshals replies onto the main loop).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quavrix::update {

struct updater_config {
    std::vector<std::string> endpoints;
    std::string public_key_b64;       // 152-char base64 of the minisign public key text
    std::string ca_file;              // empty: system CA store (test builds may set one)
    std::string current_version;      // "0.1.1"
    std::filesystem::path bundle_path;  // folder of the running executable
};

// The one rule for update URLs: the https scheme (in any letter case) and a host.
bool is_https_url(std::string_view url);

using result = std::expected<nlohmann::json, std::string>;
using done_fn = std::function<void(result)>;
using progress_fn = std::function<void(nlohmann::json)>;  // {"event":"Started",...}

class updater {
public:
    // Fails (start-up is then fatal) on a non-https endpoint or a malformed key.
    static std::expected<std::unique_ptr<updater>, std::string> create(updater_config config);
    virtual ~updater() = default;
    // Result: null, or the update record {rid, currentVersion, version, date, body, rawJson}.
    virtual void check(done_fn done) = 0;
    // Result: null once the new bundle is in place.
    virtual void download_and_install(std::uint64_t rid, progress_fn progress, done_fn done) = 0;
};

}  // namespace quavrix::update
