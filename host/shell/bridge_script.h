#pragma once
// The global object the page sees, window.quavrixHost, injected at document
// start before any page script.
#include "host/shell/names.h"

#include <string>
#include <string_view>
#include <vector>

namespace quavrix::shell {

// namespaces: compiled-in "name: { … }" fragments of the host's facilities,
// added beside the core namespaces; each may call invoke() and listen().
// call_key: put before every call's JSON text (see web_view_hooks).
std::string bridge_script(const std::vector<std::string_view>& namespaces, std::string_view call_key);

}  // namespace quavrix::shell
