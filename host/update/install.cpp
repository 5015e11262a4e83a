#include "host/update/install.h"

#include "host/update/bundle_path.h"
#include "host/update/elevate.h"
#include "host/update/extract.h"
#include "host/update/install_dirs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace quavrix::update {
namespace {

namespace fs = std::filesystem;

int do_rename(const install_hooks& hooks, const fs::path& from, const fs::path& to, unsigned flags = 0) {
    if (hooks.rename) return hooks.rename(from, to, flags);
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0 ? 0 : errno;
}

void step(const install_hooks& hooks, std::string_view name) {
    if (hooks.at_step) hooks.at_step(name);
}

bool is_permission(int err) { return err == EACCES || err == EPERM; }

std::expected<void, std::string> privileged_swap(const install_hooks& hooks, const fs::path& bundle,
                                                 const fs::path& extracted) {
    if (auto ok = run_privileged_swap(hooks.privileged_launcher, bundle, extracted); !ok) {
        std::fprintf(stderr, "quavrix updater: administrator step failed: %s\n", ok.error().c_str());
        return std::unexpected(std::string(move_into_place_failed));
    }
    return {};
}

// For filesystems without RENAME_EXCHANGE: the bundle path is empty between the
// two renames. A kill there leaves nothing to start at the bundle path, so the
// repair (recover_interrupted_install, which puts the moved-aside bundle back)
// can only come from an updater started elsewhere; hence the exchange first.
std::expected<void, std::string> two_rename_swap(const install_hooks& hooks, const fs::path& bundle,
                                                 const fs::path& extracted, install_dir& backup) {
    const fs::path aside = backup.path() / "current_app";
    if (int err = do_rename(hooks, bundle, aside); err != 0) {
        if (is_permission(err)) return privileged_swap(hooks, bundle, extracted);
        return std::unexpected("cannot move the current app aside: " + std::string(std::strerror(err)));
    }
    step(hooks, install_step::moved_aside);
    // Something may have appeared at the bundle path meanwhile; it must not block the move.
    std::error_code ec, gone;
    if (fs::exists(fs::symlink_status(bundle, ec))) fs::remove_all(bundle, gone);
    if (int err = gone ? gone.value() : do_rename(hooks, extracted, bundle); err != 0) {
        std::string why = std::strerror(err);
        // Never leave the application missing: put the old bundle back.
        if (do_rename(hooks, aside, bundle) != 0) {
            backup.keep();
            return std::unexpected("cannot move the new app into place (" + why +
                                   ") nor restore the old one, which is kept at " + aside.string());
        }
        return std::unexpected("cannot move the new app into place: " + why);
    }
    return {};
}


// A rename that would cross a mount (the temporary folder on a bind mount of
// the same filesystem, or a filesystem we did not foresee): copy the new bundle
// beside the old one first, then swap from there, so the bundle path still
// changes in one step.
std::expected<void, std::string> swap_from_copy(const install_hooks& hooks, const fs::path& bundle,
                                                const fs::path& extracted, install_dir& backup) {
    auto beside = install_dir::create(bundle.parent_path(), true, "update");
    if (!beside) return std::unexpected(beside.error());
    std::error_code ec;
    fs::copy(extracted, beside->path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) return std::unexpected("cannot copy the new app beside the current one: " + ec.message());
    fs::permissions(beside->path(), fs::status(extracted).permissions(), ec);
    step(hooks, install_step::extracted);
    int err = do_rename(hooks, beside->path(), bundle, RENAME_EXCHANGE);
    if (err == 0) return {};
    if (is_permission(err)) return privileged_swap(hooks, bundle, beside->path());
    if (err == EXDEV) return std::unexpected("cannot replace the app: it is a mount point of its own");
    return two_rename_swap(hooks, bundle, beside->path(), backup);
}

// What file managers left in the bundle folder (bundle_path.h) is the user's
// (folder settings, a trash folder): it moves on into the new bundle rather
// than going away with the old one.
std::expected<void, std::string> carry_clutter(const fs::path& bundle, const fs::path& extracted) {
    std::error_code ec;
    for (fs::directory_iterator it(bundle, ec), end; it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (!desktop_clutter(name.string()) || fs::exists(fs::symlink_status(extracted / name))) continue;
        std::error_code copied;
        fs::copy(it->path(), extracted / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks, copied);
        if (copied)
            return std::unexpected("cannot carry " + it->path().string() + " over to the new version: " + copied.message());
    }
    if (ec) return std::unexpected("cannot list " + bundle.string() + ": " + ec.message());
    return {};
}

}  // namespace

std::expected<void, std::string> install_bundle(std::span<const std::uint8_t> archive, const fs::path& bundle,
                                                const install_hooks& hooks) {
    // The check refuses such a path already; this guards any other way in,
    // since what follows deletes whatever folder sits at the bundle path.
    if (auto ok = check_bundle_path(bundle, not_a_bundle); !ok) return ok;
    const fs::path tmp = system_temp_dir(hooks.temp_dir);
    install_place place = choose_install_place(tmp, bundle);
    auto backup = install_dir::create(place.dir, place.hidden, "backup", bundle);
    bool admin_only = false;
    if (!backup && place.hidden) {
        // The bundle's folder is not writable: only the administrator step can
        // swap, and it copies into a folder of its own beside the bundle.
        place = {tmp, false};
        backup = install_dir::create(place.dir, false, "backup", bundle);
        admin_only = true;
    }
    if (!backup) return std::unexpected(backup.error());
    auto extracted = install_dir::create(place.dir, place.hidden, "update");
    if (!extracted) return std::unexpected(extracted.error());

    auto unpacked = extract_archive(archive, extracted->path(), [&] { step(hooks, install_step::extracting); });
    if (!unpacked) return std::unexpected(unpacked.error());
    // A signed archive of the wrong shape would install an application that
    // cannot start and can never update again.
    if (auto whole = check_unpacked_bundle(extracted->path()); !whole)
        return std::unexpected("the update is not a complete application: " + whole.error());
    if (auto kept = carry_clutter(bundle, extracted->path()); !kept) return kept;

    // mkdtemp made the folder 0700; the new bundle keeps the old one's mode.
    struct stat st;
    if (::stat(bundle.c_str(), &st) == 0) ::chmod(extracted->path().c_str(), st.st_mode & 07777);
    step(hooks, install_step::extracted);

    // One atomic exchange, so that the bundle path always holds a whole
    // application (old or new) even if the process dies right here. The old
    // bundle ends up at the extraction folder's path and goes with it.
    int err = admin_only ? EACCES : do_rename(hooks, extracted->path(), bundle, RENAME_EXCHANGE);
    if (is_permission(err)) {
        if (auto ok = privileged_swap(hooks, bundle, extracted->path()); !ok) return ok;
    } else if (err == EXDEV) {
        if (auto ok = swap_from_copy(hooks, bundle, extracted->path(), *backup); !ok) return ok;
    } else if (err != 0) {
        // EINVAL: the filesystem cannot exchange (some network and FUSE ones).
        if (auto ok = two_rename_swap(hooks, bundle, extracted->path(), *backup); !ok) return ok;
    }
    step(hooks, install_step::swapped);
    // Lets file managers and desktop caches notice the changed bundle; failure is harmless.
    ::utimes(bundle.c_str(), nullptr);
    return {};
}

}  // namespace quavrix::update
