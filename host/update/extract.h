#pragma once
// Unpacks a gzip'd tar held in memory into a folder, dropping each entry's
// first path component. Edge module (libarchive, the filesystem).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace quavrix::update {

// Any entry that is refused (absolute, "..", through a symlink, a device or
// fifo) fails the whole archive; the caller then deletes `dest`. `after_entry`
// runs after each entry is on disk.
std::expected<void, std::string> extract_archive(std::span<const std::uint8_t> archive, const std::filesystem::path& dest,
                                                 const std::function<void()>& after_entry = {});

}  // namespace quavrix::update
