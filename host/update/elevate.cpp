#include "host/update/elevate.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace quavrix::update {

// $1 = bundle, $2 = extracted folder. Never interpolated: the text is constant.
// The old bundle is renamed into a hidden sibling folder first (same filesystem,
// so atomic) and only deleted once the new one is in place; the folder's name is
// one that recover_interrupted_install recognises, should the script be killed
// between the two moves; its marker file (install_dirs.h: backup_marker) names
// the bundle path, so that only this bundle's next start puts it back.
const char* const privileged_swap_script = R"sh(set -u
b=$1
n=$2
old=$(mktemp -d -- "${b%/*}/.quavrix-backup-XXXXXX") || exit 1
if ! printf '%s' "$b" >"$old/bundle-path"; then rm -rf -- "$old"; exit 1; fi
if ! mv -- "$b" "$old/current_app"; then rm -rf -- "$old"; exit 1; fi
if mv -T -- "$n" "$b"; then rm -rf -- "$old"; exit 0; fi
rm -rf -- "$b"
mv -T -- "$old/current_app" "$b" && rm -rf -- "$old"
exit 1
)sh";

std::expected<void, std::string> run_privileged_swap(const std::vector<std::string>& launcher,
                                                     const std::filesystem::path& bundle,
                                                     const std::filesystem::path& extracted) {
    if (launcher.empty()) return std::unexpected(std::string("no privilege launcher configured"));
    std::vector<std::string> args = launcher;
    args.insert(args.end(), {"/bin/sh", "-c", privileged_swap_script, "quavrix-update", bundle.string(), extracted.string()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return std::unexpected("could not start " + launcher[0] + ": " + std::strerror(rc));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected("lost track of " + launcher[0] + ": " + std::strerror(errno));
    }
    // pkexec answers 126 when the user dismisses the prompt, 127 when not authorised.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return std::unexpected(launcher[0] + " ended with status " +
                           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
}

}  // namespace quavrix::update
