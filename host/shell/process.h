#pragma once
// The process facility (relaunch) and the start of the new process.
#include "host/shell/facility.h"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quavrix::shell {

class process_facility final : public facility {
public:
    std::string_view name() const override { return "process"; }
    std::string_view js_namespace() const override;
    bool handle(std::string_view op, invocation& inv, app_handle& app) override;
};

// The running executable's path, read from /proc/self/exe. Read it at start:
// once an update has moved the old bundle aside the link names the old copy.
std::expected<std::filesystem::path, std::string> executable_path();

// Starts `exe` with `args` (argv[0] is `exe`) in the environment the user
// started this process with (user_environment.h); does not wait for it.
std::expected<void, std::string> spawn_detached(const std::filesystem::path& exe,
                                                const std::vector<std::string>& args);

}  // namespace quavrix::shell
