#pragma once
// The administrator step of an install: a fixed shell script run through a
// privilege launcher (pkexec), the paths and the expected tree passed only as
// its arguments.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quavrix::update {

// What the unprivileged updater verified, for root to check its own copy
// against: "<sha256>  ./<path>" per regular file and "./<path>\t<target>" per
// symbolic link, one per line, as sha256sum and find -printf write them.
struct tree_listing {
    std::string files;
    std::string links;
};
std::expected<tree_listing, std::string> list_tree(const std::filesystem::path& root);

// As root, the script copies the unpacked folder into a root-owned folder
// beside the bundle, refuses it unless it matches the listing exactly, gives
// it the current bundle's owner and the modes 0755 (folders, and files that
// were executable) and 0644 (other files), then moves the bundle aside, moves
// the copy into place and deletes the old one; if the copy cannot be moved
// in, the old bundle goes back. The user-writable unpacked folder is never
// what ends up installed.
extern const char* const privileged_swap_script;

// Runs `launcher... /bin/sh -c <script> quavrix-update <bundle> <extracted> <files> <links>`
// and waits for it. Fails when it cannot start, is refused or cancelled, or the script fails.
std::expected<void, std::string> run_privileged_swap(const std::vector<std::string>& launcher,
                                                     const std::filesystem::path& bundle,
                                                     const std::filesystem::path& extracted);

}  // namespace quavrix::update
