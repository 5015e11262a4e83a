#pragma once
// Semantic versions (2.0.0) and their order. Pure: no I/O.
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quavrix::update {

struct semver {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;    // dot-separated pre-release identifiers
    std::vector<std::string> build;  // dot-separated build-metadata identifiers

    std::string to_string() const;
};

// Strict SemVer 2.0.0 grammar; no leading 'v' accepted here (see strip_leading_v).
std::expected<semver, std::string> parse_semver(std::string_view text);

// Release manifests may write "v1.2.3" or even "vv1.2.3".
std::string_view strip_leading_v(std::string_view text);

// Precedence as SemVer 2.0.0 prescribes, then build metadata as a final
// tie-breaker so that a rebuild (1.0.0+2 over 1.0.0) can still be offered:
// no metadata ranks lowest, otherwise identifiers compare like pre-release ones.
std::strong_ordering compare(const semver& a, const semver& b);

}  // namespace quavrix::update
