#pragma once
// The command line a desktop user needs from a release bundle:
//   quavrix --install     register this bundle's desktop entry and icons
//   quavrix --uninstall   remove that registration again
// Any other arguments start the application (a relaunch passes them on).
#include <optional>
#include <string_view>

namespace quavrix {

// The exit status when `arg` is one of the commands above (having run it),
// nothing when the application should start.
std::optional<int> run_install_command(std::string_view arg);

}  // namespace quavrix
