// Zoom steps like a desktop browser's, and stored levels read back safely.
#include "host/shell/zoom_levels.h"

#include <gtest/gtest.h>

namespace quavrix::shell {
namespace {

TEST(zoom_levels, steps_and_stops_at_the_ends) {
    // current, step, next
    const std::tuple<double, int, double> rows[] = {
        {1.0, 1, 1.1},   {1.0, -1, 0.9},  {1.1, -1, 1.0}, {0.67, 1, 0.75}, {0.67, -1, 0.5},
        {3.0, 1, 3.0},   {0.5, -1, 0.5},  {1.3, 1, 1.5},  {1.3, -1, 1.25}, {9.0, -1, 3.0},
        {0.1, 1, 0.5},   {1.25, 0, 1.25},
    };
    for (const auto& [current, step, next] : rows) {
        EXPECT_DOUBLE_EQ(step_zoom(current, step), next) << current << " " << step;
    }
}

TEST(zoom_levels, only_known_levels_are_read_back) {
    EXPECT_EQ(parse_zoom("1.25"), 1.25);
    EXPECT_EQ(parse_zoom("0.67"), 0.67);
    EXPECT_EQ(parse_zoom("3"), 3.0);
    for (const char* bad : {"", "1.3", "abc", "1.25x", " 1.25", "NaN", "inf", "-1", "1e400", "0"}) {
        EXPECT_FALSE(parse_zoom(bad)) << bad;
    }
}

}  // namespace
}  // namespace quavrix::shell
