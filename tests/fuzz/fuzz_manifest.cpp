// Update manifests as served by the endpoint: parsing, validation and the
// choice of this build's platform entry never crash on any document.
#include "host/update/manifest.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    auto m = quavrix::update::parse_manifest(doc);
    if (!m) return 0;
    static constexpr std::array<std::string_view, 2> keys{"linux-x86_64-app", "linux-x86_64"};
    (void)quavrix::update::select_platform(*m, keys);
    // The order must be a total order: a version equals itself and round-trips.
    if (quavrix::update::compare(m->version, m->version) != 0) std::abort();
    auto again = quavrix::update::parse_semver(m->version.to_string());
    if (!again || quavrix::update::compare(*again, m->version) != 0) std::abort();
    return 0;
}
