#include "host/shell/zoom_levels.h"

#include <charconv>
#include <cmath>

namespace quavrix::shell {

namespace {
// Levels such as 0.67 are not exact in binary; compare with some room.
constexpr double slack = 0.001;
}  // namespace

double step_zoom(double current, int step) {
    if (step > 0) {
        for (double level : zoom_levels) {
            if (level > current + slack) return level;
        }
        return zoom_levels[std::size(zoom_levels) - 1];
    }
    if (step < 0) {
        for (auto it = std::rbegin(zoom_levels); it != std::rend(zoom_levels); ++it) {
            if (*it < current - slack) return *it;
        }
        return zoom_levels[0];
    }
    return current;
}

std::optional<double> parse_zoom(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    for (double level : zoom_levels) {
        if (std::fabs(level - value) < slack) return level;
    }
    return std::nullopt;
}

}  // namespace quavrix::shell
