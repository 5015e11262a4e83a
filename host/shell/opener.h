#pragma once
// The link opener: hands URLs in the capability's scope to the desktop's
// default handler, and intercepts link clicks that should leave the app.
#include "host/shell/capability.h"
#include "host/shell/facility.h"

#include <functional>
#include <string>
#include <vector>

namespace quavrix::shell {

// Opens a URL with the desktop default handler; error text on failure.
using url_launcher = std::function<std::expected<void, std::string>(const std::string& url)>;

// The desktop default handler (GIO), started in the environment the user
// started the application with (user_environment.h).
url_launcher desktop_url_launcher();

class opener_facility final : public facility {
public:
    explicit opener_facility(url_launcher launch) : m_launch(std::move(launch)) {}
    std::string_view name() const override { return "opener"; }
    std::string_view init_script() const override;
    std::string_view js_namespace() const override;
    // Takes the URL scope from the application's capability.
    std::expected<void, std::string> init(const nlohmann::json& settings, app_handle& app) override;
    bool handle(std::string_view op, invocation& inv, app_handle& app) override;

private:
    const capability* m_cap = nullptr;
    url_launcher m_launch;
};

}  // namespace quavrix::shell
