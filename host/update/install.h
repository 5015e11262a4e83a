#pragma once
// Replaces the application bundle with the contents of a verified release
// archive. Edge module (filesystem, libarchive, the privilege launcher).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quavrix::update {

inline constexpr const char* move_into_place_failed = "Failed to move the new app into place";

struct install_hooks {
    std::filesystem::path temp_dir;                            // empty: the system's temporary folder
    std::vector<std::string> privileged_launcher = {"pkexec"};
    // rename(2) with its errno as the result (0 = done); tests inject failures here.
    std::function<int(const std::filesystem::path&, const std::filesystem::path&)> rename;
};

std::expected<void, std::string> install_bundle(std::span<const std::uint8_t> archive,
                                                const std::filesystem::path& bundle, const install_hooks& hooks);

}  // namespace quavrix::update
