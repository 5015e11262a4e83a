#pragma once
// Whether a folder is an installed application bundle of ours, and whether an
// unpacked release is a whole one. An install swaps out and deletes the whole
// folder at the bundle path, and that path is only the running executable's
// folder: a copy of the bundle's files in ~/.local, $HOME, /usr/local or /opt
// must never make that folder the target. Edge module (filesystem); never throws.
#include "quavrix/identity.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quavrix::update {

// The files every bundle holds, relative to the bundle folder (the build's
// <build>/Quavrix/ and the release archives scripts/package makes).
inline constexpr std::string_view bundle_executable = "quavrix";
inline constexpr std::string_view bundle_desktop_entry = desktop_entry_file;
// The marker, written by the build (host/app.cmake) and packed as it is by
// scripts/package: a JSON object whose "identifier" is ours, "version" the
// bundle's version and "entries" the names of everything the bundle folder
// holds at its top level, the marker's own included.
inline constexpr std::string_view bundle_marker = marker_file;

// Folders that belong to the user or the system as a whole, and the folders
// that contain them: $HOME, the XDG base directories (set or default, and
// their search lists), ~/.local and ~/.local/bin, "/" and the standard
// prefixes and system folders (/usr, /usr/local, /opt, /etc, ...).
struct folder_env {
    std::filesystem::path home;
    std::vector<std::filesystem::path> user_folders;  // home, XDG dirs, ~/.local...
};
folder_env folder_env_from_environment();

// Pure: the reason `folder` may never be a bundle path, or empty. Compares
// lexically normalised absolute paths; callers pass the canonical path too.
std::string protected_folder(const std::filesystem::path& folder, const folder_env& env);

// The folder holds a bundle of ours and nothing else: an absolute path that is
// not a protected folder (above, also after resolving links), holding the
// executable and the desktop entry as regular files and a marker naming our
// identifier, and no top-level entry the marker does not list (desktop clutter
// aside, below).
std::expected<void, std::string> check_installed_bundle(const std::filesystem::path& bundle,
                                                        const folder_env& env) noexcept;
bool holds_our_bundle(const std::filesystem::path& bundle) noexcept;

// check_installed_bundle against this process's environment. A refusal is
// logged on stderr and reads `refusal`, then on a line of its own the folder
// and the reason.
std::expected<void, std::string> check_bundle_path(const std::filesystem::path& bundle,
                                                   std::string_view refusal) noexcept;

// What file managers and desktops leave in any folder they show (folder view
// settings, thumbnail caches, trash folders, AppleDouble files): a bundle may
// hold these beside its listed entries, and an update carries them over.
bool desktop_clutter(std::string_view name);

// An unpacked release is a whole bundle: a regular executable file (no link,
// with its executable bit) at its root, the desktop entry and our marker as
// regular files, and no entry whose name the administrator step cannot vouch
// for (control characters or a backslash).
std::expected<void, std::string> check_unpacked_bundle(const std::filesystem::path& root) noexcept;

}  // namespace quavrix::update
