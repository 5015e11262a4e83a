#pragma once
// Where a release-archive entry lands inside the new bundle. Pure.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quavrix::update {

// Drops the archive's top-level folder ("Quavrix/bin/x" -> "bin/x"). Empty and
// "." components are skipped. Absolute paths and ".." components are refused,
// so the result always stays below the extraction folder. nullopt: the entry is
// the top-level folder itself (or a loose file beside it) and is skipped.
std::expected<std::optional<std::string>, std::string> strip_first_component(std::string_view entry);

// The entry's first component, the archive's top-level folder ("" if none).
std::string_view first_component(std::string_view entry);

}  // namespace quavrix::update
