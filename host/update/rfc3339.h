#pragma once
// RFC 3339 date-time check ("2024-05-01T12:00:00Z", "...T12:00:00.5+02:00"). Pure.
#include <string_view>

namespace quavrix::update {

bool is_rfc3339(std::string_view text);

}  // namespace quavrix::update
