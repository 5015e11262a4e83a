#pragma once
// The global object the page sees, window.quavrixHost, injected at document
// start before any page script.
#include "host/shell/names.h"

#include <string>
#include <string_view>
#include <vector>

namespace quavrix::shell {

// The page function through which the host hands the document its key
// (document_gate); calls wait for it and carry it before their JSON text.
inline constexpr std::string_view admit_function = "__quavrixHostAdmit";

// namespaces: compiled-in "name: { … }" fragments of the host's facilities,
// added beside the core namespaces; each may call invoke() and listen().
std::string bridge_script(const std::vector<std::string_view>& namespaces);

// The script that hands `key` (ASCII hex and dashes) to the document's bridge.
std::string admission_script(std::string_view key);

}  // namespace quavrix::shell
