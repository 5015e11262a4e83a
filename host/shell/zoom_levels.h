#pragma once
// Page zoom as desktop browsers step it. Pure, so it is tested without a
// window; host/shell/zoom.cpp carries it out on the web view.
#include <optional>
#include <string_view>

namespace quavrix::shell {

inline constexpr double zoom_levels[] = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

// The next level up (step > 0) or down (step < 0) from `current`, which may
// lie between levels; the ends stay where they are.
double step_zoom(double current, int step);

// A stored level ("1.25"): one of zoom_levels, else nothing (a hand-edited or
// damaged value falls back to 100 %).
std::optional<double> parse_zoom(std::string_view text);

}  // namespace quavrix::shell
