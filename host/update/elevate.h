#pragma once
// The administrator step of an install: a fixed shell script run through a
// privilege launcher (pkexec), the two paths passed only as its arguments.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quavrix::update {

// The script moves the bundle aside, moves the new one into place and deletes
// the old one; if the new one cannot be moved in, the old one goes back.
extern const char* const privileged_swap_script;

// Runs `launcher... /bin/sh -c <script> quavrix-update <bundle> <extracted>` and
// waits for it. Fails when it cannot start, is refused or cancelled, or the script fails.
std::expected<void, std::string> run_privileged_swap(const std::vector<std::string>& launcher,
                                                     const std::filesystem::path& bundle,
                                                     const std::filesystem::path& extracted);

}  // namespace quavrix::update
