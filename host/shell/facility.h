#pragma once
// A shell facility: a namespace of "plugin:<name>|<op>" operations, an
// optional script injected at document start, and start-up initialisation.
#include "host/shell/app_handle.h"
#include "host/shell/invocation.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace quavrix::shell {

class facility {
public:
    virtual ~facility() = default;
    virtual std::string_view name() const = 0;
    // Script injected at document start after the bridge, e.g. a click hook.
    virtual std::string_view init_script() const { return {}; }
    // "name: { … }" fragment added to window.quavrixHost (see bridge_script.h).
    virtual std::string_view js_namespace() const { return {}; }
    // settings: this facility's section of the plugin settings (null if none).
    virtual std::expected<void, std::string> init(const nlohmann::json& settings, app_handle& app) {
        (void)settings;
        (void)app;
        return {};
    }
    // Runs an operation the capability already granted. False: no such
    // operation (nothing replied).
    virtual bool handle(std::string_view op, invocation& inv, app_handle& app) = 0;
};

}  // namespace quavrix::shell
