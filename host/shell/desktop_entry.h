#pragma once
// Registering the bundle with the user's desktop: the desktop entry and the
// icons under $XDG_DATA_HOME, named by the application's identifier, so that
// launchers find the program where the bundle really is. No GTK here.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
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
// Returns the files written. Writes go through a temporary file and a rename,
// so a failure never leaves half a file.
std::expected<std::vector<std::filesystem::path>, std::string> install_registration(
    const std::filesystem::path& bundle, const std::string& identifier, const std::filesystem::path& data);

// Removes exactly what install_registration writes (the entry and every
// <identifier>.png/.svg icon under <data>/icons/hicolor), then the folders it
// leaves empty. Returns the files removed; none found is no error.
std::expected<std::vector<std::filesystem::path>, std::string> uninstall_registration(
    const std::string& identifier, const std::filesystem::path& data);

}  // namespace quavrix::shell
