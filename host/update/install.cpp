#include "host/update/install.h"

#include "host/update/elevate.h"
#include "host/update/extract.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/time.h>

namespace quavrix::update {
namespace {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> make_temp_dir(const fs::path& parent, const char* stem) {
    std::string tmpl = (parent / (std::string(stem) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) return std::unexpected("cannot create a temporary folder in " + parent.string() + ": " + std::strerror(errno));
    return fs::path(tmpl);
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

int do_rename(const install_hooks& hooks, const fs::path& from, const fs::path& to) {
    if (hooks.rename) return hooks.rename(from, to);
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Owns the two temporary folders; whatever is left in them goes when the install ends.
struct temp_folders {
    fs::path backup, extracted;
    bool keep_backup = false;
    ~temp_folders() {
        if (!extracted.empty()) remove_quietly(extracted);
        if (!backup.empty() && !keep_backup) remove_quietly(backup);
    }
};

}  // namespace

std::expected<void, std::string> install_bundle(std::span<const std::uint8_t> archive, const fs::path& bundle,
                                                const install_hooks& hooks) {
    std::error_code ec;
    fs::path tmp = hooks.temp_dir.empty() ? fs::temp_directory_path(ec) : hooks.temp_dir;
    if (tmp.empty()) return std::unexpected("no temporary folder: " + ec.message());

    temp_folders dirs;
    auto backup = make_temp_dir(tmp, "quavrix-backup");
    if (!backup) return std::unexpected(backup.error());
    dirs.backup = *backup;
    auto extracted = make_temp_dir(tmp, "quavrix-update");
    if (!extracted) return std::unexpected(extracted.error());
    dirs.extracted = *extracted;

    if (auto done = extract_archive(archive, dirs.extracted); !done) return std::unexpected(done.error());

    // mkdtemp made the folder 0700; the new bundle keeps the old one's mode.
    struct stat st;
    if (::stat(bundle.c_str(), &st) == 0) ::chmod(dirs.extracted.c_str(), st.st_mode & 07777);

    const fs::path aside = dirs.backup / "current_app";
    if (int err = do_rename(hooks, bundle, aside); err != 0) {
        if (err != EACCES && err != EPERM)
            return std::unexpected("cannot move the current app aside: " + std::string(std::strerror(err)));
        if (auto ok = run_privileged_swap(hooks.privileged_launcher, bundle, dirs.extracted); !ok) {
            std::fprintf(stderr, "quavrix updater: administrator step failed: %s\n", ok.error().c_str());
            return std::unexpected(std::string(move_into_place_failed));
        }
    } else {
        // Something may have appeared at the bundle path meanwhile; it must not block the move.
        std::error_code gone;
        if (fs::exists(fs::symlink_status(bundle, ec))) fs::remove_all(bundle, gone);
        if (int err2 = gone ? gone.value() : do_rename(hooks, dirs.extracted, bundle); err2 != 0) {
            std::string why = std::strerror(err2);
            // Never leave the application missing: put the old bundle back.
            if (int back = do_rename(hooks, aside, bundle); back != 0) {
                dirs.keep_backup = true;
                return std::unexpected("cannot move the new app into place (" + why +
                                       ") nor restore the old one, which is kept at " + aside.string());
            }
            return std::unexpected("cannot move the new app into place: " + why);
        }
    }
    // Lets file managers and desktop caches notice the changed bundle; failure is harmless.
    ::utimes(bundle.c_str(), nullptr);
    return {};
}

}  // namespace quavrix::update
