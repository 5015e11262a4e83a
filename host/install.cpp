#include "host/install.h"

#include "host/context.h"
#include "host/shell/desktop_entry.h"
#include "host/shell/process.h"

#include <iostream>

namespace quavrix {

namespace {

int install() {
    // The registration names the bundle where it really is, so it stays
    // valid across self-updates (they replace the bundle in place).
    auto exe = shell::executable_path();
    if (!exe) {
        std::cerr << "quavrix: cannot find this program's own path: " << exe.error() << '\n';
        return 1;
    }
    auto data = shell::user_data_home();
    if (!data) {
        std::cerr << "quavrix: " << data.error() << '\n';
        return 1;
    }
    auto written = shell::install_registration(exe->parent_path(), std::string(identifier), *data);
    if (!written) {
        std::cerr << "quavrix: install failed: " << written.error() << '\n';
        return 1;
    }
    for (const auto& file : *written) std::cout << "installed " << file.string() << '\n';
    std::cout << "Quavrix is registered for this user; it starts " << exe->string() << '\n';
    return 0;
}

int uninstall() {
    auto data = shell::user_data_home();
    if (!data) {
        std::cerr << "quavrix: " << data.error() << '\n';
        return 1;
    }
    auto removed = shell::uninstall_registration(std::string(identifier), *data);
    if (!removed) {
        std::cerr << "quavrix: uninstall failed: " << removed.error() << '\n';
        return 1;
    }
    for (const auto& file : *removed) std::cout << "removed " << file.string() << '\n';
    if (removed->empty()) std::cout << "Quavrix was not registered for this user\n";
    return 0;
}

}  // namespace

std::optional<int> run_install_command(std::string_view arg) {
    if (arg == "--install") return install();
    if (arg == "--uninstall") return uninstall();
    if (arg == "--help") {
        std::cout << "usage: quavrix [--install | --uninstall]\n"
                     "  --install    add Quavrix to this user's applications menu (this bundle's path)\n"
                     "  --uninstall  remove it from the menu again (settings are kept)\n";
        return 0;
    }
    return std::nullopt;
}

}  // namespace quavrix
