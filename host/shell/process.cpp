#include "host/shell/process.h"

#include "host/shell/user_environment.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quavrix::shell {

namespace {
constexpr std::string_view ns = R"JS(process: {
      relaunch: () => invoke('plugin:process|restart'),
    })JS";
}  // namespace

std::string_view process_facility::js_namespace() const { return ns; }

bool process_facility::handle(std::string_view op, invocation& inv, app_handle& app) {
    if (op != "restart") return false;
    // The promise is left pending on purpose: the page is about to go away.
    (void)inv;
    app.relaunch();
    return true;
}

std::expected<std::filesystem::path, std::string> executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected("cannot read /proc/self/exe: " + ec.message());
    return path;
}

std::expected<void, std::string> spawn_detached(const std::filesystem::path& exe,
                                                const std::vector<std::string>& args) {
    std::vector<std::string> owned;
    owned.push_back(exe.string());
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, owned.front().c_str(), nullptr, nullptr, argv.data(), user_environ());
    if (rc != 0) return std::unexpected("cannot start " + exe.string() + ": " + std::strerror(rc));
    return {};
}

}  // namespace quavrix::shell
