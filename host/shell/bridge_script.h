#pragma once
// The global object the page sees, window.quavrixHost, injected at document
// start before any page script.
#include <string>
#include <string_view>
#include <vector>

namespace quavrix::shell {

// The script message handler the bridge posts to.
inline constexpr std::string_view bridge_channel = "quavrix";

// namespaces: compiled-in "name: { … }" fragments of the host's facilities,
// added beside the core namespaces; each may call invoke() and listen().
std::string bridge_script(const std::vector<std::string_view>& namespaces);

}  // namespace quavrix::shell
