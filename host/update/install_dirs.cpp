#include "host/update/install_dirs.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quavrix::update {
namespace {

namespace fs = std::filesystem;

void log_line(const std::string& text) { std::fprintf(stderr, "quavrix updater: %s\n", text.c_str()); }

// mkdtemp's suffix: six characters of [A-Za-z0-9].
bool is_our_name(const std::string& name, const char* kind) {
    std::string stem = std::string("quavrix-") + kind + "-";
    std::size_t at = name.starts_with('.') ? 1 : 0;
    if (name.compare(at, stem.size(), stem) != 0 || name.size() != at + stem.size() + 6) return false;
    for (std::size_t i = at + stem.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// A leftover of ours, held (locked) while we deal with it.
struct leftover {
    fs::path path;
    bool backup = false;
    int fd = -1;
    struct timespec mtime {};
};

std::optional<leftover> claim(const fs::path& p) {
    std::string name = p.filename().string();
    bool backup = is_our_name(name, "backup");
    if (!backup && !is_our_name(name, "update")) return std::nullopt;
    int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    // Another user's folder in a shared /tmp is not ours to judge; a held lock means a live install.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return leftover{p, backup, fd, st.st_mtim};
}

std::vector<leftover> claim_leftovers(const fs::path& dir) {
    std::vector<leftover> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (auto l = claim(it->path())) found.push_back(std::move(*l));
    return found;
}

bool newer(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

std::expected<install_dir, std::string> install_dir::create(const fs::path& parent, bool hidden, const char* kind) {
    std::string tmpl = (parent / ((hidden ? ".quavrix-" : "quavrix-") + std::string(kind) + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()))
        return std::unexpected("cannot create a temporary folder in " + parent.string() + ": " + std::strerror(errno));
    install_dir dir;
    dir.m_path = tmpl;
    dir.m_lock = ::open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.m_lock < 0 || ::flock(dir.m_lock, LOCK_EX) != 0)
        return std::unexpected("cannot hold the temporary folder " + tmpl + ": " + std::strerror(errno));
    return dir;
}

install_dir::install_dir(install_dir&& other) noexcept
    : m_path(std::move(other.m_path)), m_lock(std::exchange(other.m_lock, -1)), m_keep(other.m_keep) {
    other.m_path.clear();
}

install_dir& install_dir::operator=(install_dir&& other) noexcept {
    if (this != &other) {
        release();
        m_path = std::move(other.m_path);
        other.m_path.clear();
        m_lock = std::exchange(other.m_lock, -1);
        m_keep = other.m_keep;
    }
    return *this;
}

install_dir::~install_dir() { release(); }

void install_dir::release() noexcept {
    if (!m_path.empty() && !m_keep) {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    if (m_lock >= 0) ::close(m_lock);
    m_lock = -1;
    m_path.clear();
}

install_place choose_install_place(const fs::path& system_tmp, const fs::path& bundle) {
    struct stat tmp_st, parent_st;
    const fs::path parent = bundle.parent_path();
    if (::stat(system_tmp.c_str(), &tmp_st) == 0 && ::stat(parent.c_str(), &parent_st) == 0 &&
        tmp_st.st_dev != parent_st.st_dev)
        return {parent, true};
    return {system_tmp, false};
}

fs::path system_temp_dir(const fs::path& preferred) {
    if (!preferred.empty()) return preferred;
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : p;
}

void recover_interrupted_install(const fs::path& bundle, const fs::path& system_tmp) {
    if (bundle.empty()) return;
    std::vector<leftover> found = claim_leftovers(bundle.parent_path());
    if (system_tmp != bundle.parent_path())
        for (auto& l : claim_leftovers(system_tmp)) found.push_back(std::move(l));

    struct stat st;
    if (::lstat(bundle.c_str(), &st) != 0 && errno == ENOENT) {
        // Killed between moving the old bundle aside and moving the new one in:
        // the newest moved-aside bundle goes back.
        const leftover* best = nullptr;
        for (const auto& l : found)
            if (l.backup && fs::is_directory(fs::symlink_status(l.path / "current_app")) &&
                (!best || newer(l.mtime, best->mtime)))
                best = &l;
        if (best) {
            if (::rename((best->path / "current_app").c_str(), bundle.c_str()) == 0)
                log_line("put back the application that an interrupted update had moved aside");
            else
                log_line("cannot put back " + (best->path / "current_app").string() + ": " + std::strerror(errno));
        }
    }
    for (auto& l : found) {
        std::error_code ec;
        // A bundle that could not be put back stays where it is: it is the only copy.
        if (!(l.backup && fs::exists(l.path / "current_app") && !fs::exists(bundle))) fs::remove_all(l.path, ec);
        ::close(l.fd);
    }
}

}  // namespace quavrix::update
