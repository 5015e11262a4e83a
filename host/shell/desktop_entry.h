#pragma once
// Registering the bundle with the user's desktop: the desktop entry and the
// icons under $XDG_DATA_HOME, named by the application's identifier, so that
// launchers find the program where the bundle really is. No GTK here.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quavrix::shell {

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share (the XDG base directory rules); an error without either.
std::expected<std::filesystem::path, std::string> user_data_home();

// `exe` as one argument of a desktop entry's Exec key: quoted, with the
// quoting and string escapes the desktop entry format asks for. Paths with
// control characters or invalid UTF-8 cannot be written there.
std::expected<std::string, std::string> exec_argument(const std::string& exe);

// The bundle's entry template with Exec and TryExec pointing at `exe`; every
// other line stays as it is.
std::expected<std::string, std::string> entry_for(std::string_view template_text, const std::string& exe);

// Writes <data>/applications/<identifier>.desktop and copies each icon of
// <bundle>/share/icons/hicolor/<size>/apps/ to the same place under <data>.
// The folders it has to create are named in the entry (created_folders_key),
// so that an uninstall removes those and no other. Returns the files written.
// Writes go through a temporary file and a rename, so a failure never leaves
// half a file.
std::expected<std::vector<std::filesystem::path>, std::string> install_registration(
    const std::filesystem::path& bundle, const std::string& identifier, const std::filesystem::path& data);

// The entry's keys naming the folders under <data> that the install created
// (paths relative to <data>) and the files it wrote with a fingerprint of
// each ("<path>:<fingerprint>"; the entry's own covers the entry without
// these two lines). String lists.
inline constexpr std::string_view created_folders_key = "X-Quavrix-Created-Folders";
inline constexpr std::string_view installed_files_key = "X-Quavrix-Installed-Files";

struct uninstall_report {
    std::vector<std::filesystem::path> removed;
    // Found under our names but not as an install writes them (a link, an
    // entry or icon with other content): left alone, with the reason.
    std::vector<std::pair<std::filesystem::path, std::string>> kept;
};

// Removes what install_registration wrote and nothing else: the entry and the
// <identifier>.png/.svg icons under <data>/icons/hicolor when each is a
// regular file (not a link) still holding what the install wrote (its
// fingerprint in the entry; for entries without one, what this bundle would
// write), then the folders the entry names as created by the install, where
// they are empty. None found is no error.
std::expected<uninstall_report, std::string> uninstall_registration(const std::filesystem::path& bundle,
                                                                    const std::string& identifier,
                                                                    const std::filesystem::path& data);

}  // namespace quavrix::shell
