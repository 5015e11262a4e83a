#pragma once
// Whether a folder is an installed application bundle of ours. An install
// swaps out and deletes the whole folder at the bundle path, and that path is
// only the running executable's folder: a copy of the executable in
// ~/.local/bin or /usr/local/bin must never make that folder the target.
// Edge module (filesystem); never throws.
#include <filesystem>
#include <string_view>

namespace quavrix::update {

// The files every bundle holds, relative to the bundle folder (the build's
// <build>/Quavrix/ and the release archives scripts/package makes).
inline constexpr std::string_view bundle_executable = "quavrix";
inline constexpr std::string_view bundle_desktop_entry = "share/applications/app.quavrix.desktop.desktop";

// An absolute path other than the root folder, holding both files above as regular files.
bool holds_our_bundle(const std::filesystem::path& bundle) noexcept;

}  // namespace quavrix::update
