#pragma once
// The updater facility on the bridge: check and download-and-install, served
// by host/update when it is built in; otherwise check answers null.
#include "host/shell/facility.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quavrix::shell {

struct updater_settings {
    std::vector<std::string> endpoints;
    std::string pubkey;
};

// Reads {"endpoints": ["https://…"], "pubkey": "<152 base64 chars>"}; the
// section is required and every endpoint must use https.
std::expected<updater_settings, std::string> parse_updater_settings(const nlohmann::json& section);

class updater_facility final : public facility {
public:
    updater_facility(std::string current_version, std::filesystem::path bundle_path, std::string ca_file);
    ~updater_facility() override;
    std::string_view name() const override { return "updater"; }
    std::string_view js_namespace() const override;
    std::expected<void, std::string> init(const nlohmann::json& settings, app_handle& app) override;
    bool handle(std::string_view op, invocation& inv, app_handle& app) override;

private:
    struct impl;
    std::unique_ptr<impl> m_impl;
};

}  // namespace quavrix::shell
