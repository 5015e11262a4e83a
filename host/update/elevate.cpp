#include "host/update/elevate.h"

#include "host/shell/user_environment.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>

namespace quavrix::update {

// $1 = bundle, $2 = unpacked folder, $3/$4 = the listing (elevate.h). Never
// interpolated: the text is constant. Everything installed is root's own copy,
// made in a root-only folder beside the bundle (same filesystem, so the moves
// are renames) and checked against the listing, so nothing another process of
// the user changes in the unpacked folder while the password prompt is open
// can end up installed. The old bundle is renamed into a hidden sibling folder
// first and only deleted once the new one is in place; the folder's name is one
// that recover_interrupted_install recognises, should the script be killed
// between the two moves; its marker file (install_dirs.h: backup_marker) names
// the bundle path, so that only this bundle's next start puts it back.
const char* const privileged_swap_script = R"sh(set -u
b=$1 n=$2 files=$3 links=$4
owner=$(stat -c %u:%g -- "$b") || exit 1
t=$(mktemp -d -- "${b%/*}/.quavrix-update-XXXXXX") || exit 1
fail() { cd / && rm -rf -- "$t"; exit 1; }
cp -RP -- "$n/." "$t" || fail
cd -- "$t" || fail
[ -z "$(find . ! -type d ! -type f ! -type l -print)" ] || fail
[ "$(find . -type f -exec sha256sum -- {} + | LC_ALL=C sort)" = "$(printf '%s\n' "$files" | LC_ALL=C sort)" ] || fail
[ "$(find . -type l -printf '%p\t%l\n' | LC_ALL=C sort)" = "$(printf '%s\n' "$links" | LC_ALL=C sort)" ] || fail
find . -type d -exec chmod 0755 -- {} + || fail
find . -type f -perm /111 -exec chmod 0755 -- {} + || fail
find . -type f ! -perm /111 -exec chmod 0644 -- {} + || fail
chown -R -h -- "$owner" . || fail
cd / || fail
old=$(mktemp -d -- "${b%/*}/.quavrix-backup-XXXXXX") || fail
if ! printf '%s' "$b" >"$old/bundle-path"; then rm -rf -- "$old"; fail; fi
if ! mv -- "$b" "$old/current_app"; then rm -rf -- "$old"; fail; fi
if mv -T -- "$t" "$b"; then rm -rf -- "$old"; exit 0; fi
rm -rf -- "$b"
mv -T -- "$old/current_app" "$b" && rm -rf -- "$old"
exit 1
)sh";

namespace {

std::expected<std::string, std::string> sha256_hex(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + file.string());
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    std::vector<char> buf(1 << 16);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(buf.data()),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    if (in.bad()) return std::unexpected("cannot read " + file.string());
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&st, digest);
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(hex);
}

void add_line(std::string& list, const std::string& line) {
    if (!list.empty()) list += '\n';
    list += line;
}

}  // namespace

std::expected<tree_listing, std::string> list_tree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    tree_listing out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string rel = "./" + it->path().lexically_relative(root).string();
        auto st = it->symlink_status(ec);
        if (ec) break;
        if (fs::is_symlink(st)) {
            add_line(out.links, rel + "\t" + fs::read_symlink(it->path(), ec).string());
        } else if (fs::is_regular_file(st)) {
            auto sum = sha256_hex(it->path());
            if (!sum) return std::unexpected(sum.error());
            add_line(out.files, *sum + "  " + rel);
        }
    }
    if (ec) return std::unexpected("cannot list the unpacked update: " + ec.message());
    return out;
}

std::expected<void, std::string> run_privileged_swap(const std::vector<std::string>& launcher,
                                                     const std::filesystem::path& bundle,
                                                     const std::filesystem::path& extracted) {
    if (launcher.empty()) return std::unexpected(std::string("no privilege launcher configured"));
    auto listing = list_tree(extracted);
    if (!listing) return std::unexpected(listing.error());
    std::vector<std::string> args = launcher;
    args.insert(args.end(), {"/bin/sh", "-c", privileged_swap_script, "quavrix-update", bundle.string(),
                             extracted.string(), listing->files, listing->links});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), shell::user_environ());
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
