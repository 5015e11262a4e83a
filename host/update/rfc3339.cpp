#include "host/update/rfc3339.h"

namespace quavrix::update {
namespace {

// Reads exactly n digits at text[pos...] into out; advances pos.
bool digits(std::string_view text, std::size_t& pos, int n, int& out) {
    if (pos + n > text.size()) return false;
    out = 0;
    for (int i = 0; i < n; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    pos += n;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, std::string_view any_of) {
    if (pos >= text.size() || any_of.find(text[pos]) == std::string_view::npos) return false;
    ++pos;
    return true;
}

int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

}  // namespace

bool is_rfc3339(std::string_view t) {
    std::size_t p = 0;
    int y, mo, d, h, mi, s;
    if (!digits(t, p, 4, y) || !expect(t, p, "-") || !digits(t, p, 2, mo) || !expect(t, p, "-") ||
        !digits(t, p, 2, d) || !expect(t, p, "Tt ") || !digits(t, p, 2, h) || !expect(t, p, ":") ||
        !digits(t, p, 2, mi) || !expect(t, p, ":") || !digits(t, p, 2, s))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || s > 60) return false;
    if (p < t.size() && t[p] == '.') {
        std::size_t start = ++p;
        while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
        if (p == start) return false;
    }
    if (expect(t, p, "Zz")) return p == t.size();
    int oh, om;
    if (!expect(t, p, "+-") || !digits(t, p, 2, oh) || !expect(t, p, ":") || !digits(t, p, 2, om)) return false;
    return oh <= 23 && om <= 59 && p == t.size();
}

}  // namespace quavrix::update
