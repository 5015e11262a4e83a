// Update manifests as served by the endpoint: the whole check after the
// transfer (size and nesting bounds, parsing, validation, this build's
// platform entry, the version rule and the record the page receives) never
// crashes on any body, however large or deep.
#include "host/update/check.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quavrix::update;
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::string endpoints[] = {"https://127.0.0.1/update.json"};
    auto fetched = fetch_manifest(
        endpoints, [&](const std::string&) { return std::expected<http_response, std::string>(http_response{200, "OK", body}); },
        [](const std::string&) {});
    if (!fetched || !*fetched) return 0;
    const auto& m = (*fetched)->parsed;
    // The order must be a total order: a version equals itself and round-trips.
    if (compare(m.version, m.version) != 0) std::abort();
    auto again = parse_semver(m.version.to_string());
    if (!again || compare(*again, m.version) != 0) std::abort();
    static constexpr std::array<std::string_view, 2> keys{"linux-x86_64-app", "linux-x86_64"};
    static const semver current{0, 1, 1, {}, {}};
    auto found = evaluate(std::move(**fetched), current, keys);
    // The record is copied and dumped on its way to the page.
    if (found && *found) (void)update_record(1, "0.1.1", **found).dump();
    return 0;
}
