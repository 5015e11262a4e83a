#pragma once
// Answers requests on the app-private origin from the page bundle only; no
// request can reach the file system, whatever its path.
#include "host/shell/asset_bundle.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quavrix::shell {

struct asset_response {
    std::vector<std::uint8_t> body;
    std::string content_type;
    std::string served_key;  // bundle key actually served, for logs and tests
};

using debug_log = std::function<void(const std::string&)>;

// "%41" -> "A"; malformed escapes stay as written.
std::string percent_decode(std::string_view text);

// The request path (still percent-encoded) of a URL such as
// "quavrix://localhost/a%20b.js?x#y" -> "/a%20b.js".
std::string request_path(std::string_view uri);

// Content type: from the bytes for formats recognisable by content (PNG), else
// from the name's extension; unknown extensions get application/octet-stream.
std::string content_type(std::string_view name, std::span<const std::uint8_t> body);

// Fails with "asset not found: {path}" only when index.html itself is missing.
std::expected<asset_response, std::string> serve_asset(const asset_bundle& bundle, std::string_view raw_path,
                                                       const debug_log& log = {});

}  // namespace quavrix::shell
