#include "host/update/bundle_path.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace quavrix::update {

namespace fs = std::filesystem;

namespace {

// "/" and the folders a package manager or the system owns: replacing one of
// them would take everything else in it along.
constexpr std::string_view system_folders[] = {
    "/",         "/bin",       "/boot",          "/dev",          "/etc",       "/home",     "/lib",
    "/lib32",    "/lib64",     "/libx32",        "/media",        "/mnt",       "/opt",      "/proc",
    "/root",     "/run",       "/sbin",          "/snap",         "/srv",       "/sys",      "/tmp",
    "/usr",      "/usr/bin",   "/usr/lib",       "/usr/libexec",  "/usr/local", "/usr/local/bin",
    "/usr/local/lib", "/usr/local/share", "/usr/sbin", "/usr/share", "/var", "/var/tmp", "/var/lib",
};

// A bundle's marker is a few hundred bytes; anything much larger is not one.
constexpr std::uintmax_t marker_limit = 64 * 1024;

fs::path normal(const fs::path& p) {
    fs::path n = p.lexically_normal();
    // "/a/b/" and "/a/b" name the same folder.
    if (n.has_relative_path() && !n.has_filename()) n = n.parent_path();
    return n;
}

// `a` is `b` or one of the folders that contain it.
bool is_or_contains(const fs::path& a, const fs::path& b) {
    const fs::path rel = normal(b).lexically_relative(normal(a));
    return !rel.empty() && *rel.begin() != "..";
}

void add_list(std::vector<fs::path>& out, const char* var, std::string_view fallback) {
    const char* v = std::getenv(var);
    std::string_view list = v && *v ? std::string_view(v) : fallback;
    while (!list.empty()) {
        auto colon = list.find(':');
        fs::path p(std::string(list.substr(0, colon)));
        if (p.is_absolute()) out.push_back(p);
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    }
}

bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec));
}

// The marker's listed top-level entries when it names our identifier.
std::expected<std::set<std::string>, std::string> read_marker(const fs::path& root) {
    const fs::path path = root / bundle_marker;
    std::error_code ec;
    if (!is_regular(path)) return std::unexpected("no bundle marker " + std::string(bundle_marker));
    auto size = fs::file_size(path, ec);
    if (ec || size > marker_limit) return std::unexpected(std::string("unreadable bundle marker"));
    std::ifstream in(path, std::ios::binary);
    std::string text(size, '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(size))) return std::unexpected(std::string("unreadable bundle marker"));
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::unexpected(std::string("the bundle marker is not a JSON object"));
    auto id = doc.find("identifier");
    if (id == doc.end() || !id->is_string() || id->get_ref<const std::string&>() != identifier)
        return std::unexpected(std::string("the bundle marker names another application"));
    auto entries = doc.find("entries");
    if (entries == doc.end() || !entries->is_array()) return std::unexpected(std::string("the bundle marker lists no entries"));
    std::set<std::string> names;
    for (const auto& e : *entries) {
        if (!e.is_string()) return std::unexpected(std::string("the bundle marker lists no entries"));
        names.insert(e.get<std::string>());
    }
    return names;
}

// The first top-level entry of `root` that the marker does not list, desktop
// clutter aside.
std::expected<void, std::string> only_listed(const fs::path& root, const std::set<std::string>& listed) {
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (!listed.contains(name) && !desktop_clutter(name))
            return std::unexpected("it holds " + name + ", which is not part of the bundle");
    }
    if (ec) return std::unexpected("cannot list " + root.string());
    return {};
}

}  // namespace

bool desktop_clutter(std::string_view name) {
    // Folder settings and thumbnail caches of file managers (KDE, GNOME,
    // macOS, Windows), the list of hidden files, volume labels, and the
    // AppleDouble files macOS writes beside each file on foreign filesystems.
    static constexpr std::string_view exact[] = {
        ".directory", ".DS_Store", "Thumbs.db", "ehthumbs.db", "desktop.ini", "Desktop.ini",
        ".hidden",    ".xdg-volume-info", ".localized", ".Trash", ".Trashes", ".fseventsd",
        ".Spotlight-V100", ".TemporaryItems", ".thumbnails", ".sh_thumbnails",
    };
    for (std::string_view known : exact)
        if (name == known) return true;
    // A trash folder: ".Trash-<uid>".
    if (name.starts_with(".Trash-") && name.size() > 7 &&
        name.substr(7).find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    return name.starts_with("._") && name.size() > 2;
}

folder_env folder_env_from_environment() {
    folder_env env;
    const char* home = std::getenv("HOME");
    if (home && *home == '/') env.home = home;
    auto& out = env.user_folders;
    if (!env.home.empty()) {
        out.push_back(env.home);
        for (const char* sub : {".local", ".local/bin", ".local/share", ".local/state", ".config", ".cache"})
            out.push_back(env.home / sub);
    }
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        add_list(out, var, "");
    add_list(out, "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    add_list(out, "XDG_CONFIG_DIRS", "/etc/xdg");
    return env;
}

std::string protected_folder(const fs::path& folder, const folder_env& env) {
    if (!folder.is_absolute()) return "not an absolute path";
    const fs::path n = normal(folder);
    for (std::string_view sys : system_folders)
        if (n == fs::path(sys)) return "a system folder";
    for (const auto& user : env.user_folders)
        if (is_or_contains(n, user)) return "the home folder, an XDG base folder or a folder holding one";
    return {};
}

std::expected<void, std::string> check_installed_bundle(const fs::path& bundle, const folder_env& env) noexcept {
    try {
        if (auto why = protected_folder(bundle, env); !why.empty()) return std::unexpected(why);
        std::error_code ec;
        // A link to $HOME or /usr must not pass as a bundle either.
        const fs::path real = fs::canonical(bundle, ec);
        if (ec) return std::unexpected("cannot resolve " + bundle.string());
        if (auto why = protected_folder(real, env); !why.empty()) return std::unexpected(why);
        for (std::string_view member : {bundle_executable, bundle_desktop_entry})
            if (!fs::is_regular_file(fs::status(bundle / member, ec)))
                return std::unexpected("no " + std::string(member));
        auto listed = read_marker(bundle);
        if (!listed) return std::unexpected(listed.error());
        return only_listed(bundle, *listed);
    } catch (...) {
        // Only allocation can fail here; a folder we cannot judge is not ours.
        return std::unexpected(std::string("cannot judge the folder"));
    }
}

std::expected<void, std::string> check_bundle_path(const fs::path& bundle, std::string_view refusal) noexcept {
    try {
        auto ok = check_installed_bundle(bundle, folder_env_from_environment());
        if (ok) return {};
        const std::string why = bundle.empty() ? std::string("the application's own folder is unknown")
                                               : bundle.string() + " cannot be replaced: " + ok.error();
        std::fprintf(stderr, "quavrix updater: %s\n", why.c_str());
        return std::unexpected(std::string(refusal) + "\n" + why);
    } catch (...) {
        return std::unexpected(std::string(refusal));
    }
}

bool holds_our_bundle(const fs::path& bundle) noexcept {
    try {
        return check_installed_bundle(bundle, folder_env_from_environment()).has_value();
    } catch (...) {
        return false;
    }
}

std::expected<void, std::string> check_unpacked_bundle(const fs::path& root) noexcept {
    try {
        struct stat st;
        const fs::path exe = root / bundle_executable;
        if (::lstat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::unexpected("no executable file " + std::string(bundle_executable) + " at its top");
        if ((st.st_mode & S_IXUSR) == 0) return std::unexpected("its " + std::string(bundle_executable) + " is not executable");
        if (!is_regular(root / bundle_desktop_entry)) return std::unexpected("no desktop entry " + std::string(bundle_desktop_entry));
        auto listed = read_marker(root);
        if (!listed) return std::unexpected(listed.error());
        // Else the installed bundle could never be updated again.
        if (auto ok = only_listed(root, *listed); !ok) return ok;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
            if (ec) break;
            for (unsigned char c : it->path().filename().string())
                if (c < 0x20 || c == 0x7f || c == '\\') return std::unexpected(std::string("a file name with control characters"));
        }
        if (ec) return std::unexpected("cannot list the unpacked release: " + ec.message());
        return {};
    } catch (...) {
        return std::unexpected(std::string("cannot judge the unpacked release"));
    }
}

}  // namespace quavrix::update
