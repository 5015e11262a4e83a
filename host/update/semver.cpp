#include "host/update/semver.h"

#include <algorithm>
#include <charconv>

namespace quavrix::update {
namespace {

bool is_ident_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view s, std::string_view what) {
    if (!all_digits(s)) return std::unexpected("invalid " + std::string(what) + " number '" + std::string(s) + "'");
    if (s.size() > 1 && s[0] == '0') return std::unexpected(std::string(what) + " number has a leading zero");
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::unexpected(std::string(what) + " number out of range");
    return v;
}

std::expected<std::vector<std::string>, std::string> parse_idents(std::string_view s, bool numeric_strict,
                                                                  std::string_view what) {
    std::vector<std::string> out;
    for (;;) {
        auto dot = s.find('.');
        auto id = s.substr(0, dot);
        if (id.empty()) return std::unexpected("empty " + std::string(what) + " identifier");
        if (!std::all_of(id.begin(), id.end(), is_ident_char))
            return std::unexpected("invalid character in " + std::string(what) + " identifier '" + std::string(id) + "'");
        if (numeric_strict && all_digits(id) && id.size() > 1 && id[0] == '0')
            return std::unexpected(std::string(what) + " identifier has a leading zero");
        out.emplace_back(id);
        if (dot == std::string_view::npos) return out;
        s.remove_prefix(dot + 1);
    }
}

// Numeric identifiers rank below alphanumeric ones and compare as numbers;
// digit strings without leading zeros compare numerically by length then text,
// which also works beyond 64 bits. Build metadata may have leading zeros, so
// strip them first there.
std::strong_ordering compare_ident(std::string_view a, std::string_view b) {
    bool an = all_digits(a), bn = all_digits(b);
    if (an && bn) {
        auto trim = [](std::string_view s) {
            auto i = s.find_first_not_of('0');
            return i == std::string_view::npos ? std::string_view("0") : s.substr(i);
        };
        a = trim(a);
        b = trim(b);
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (an) return std::strong_ordering::less;
    if (bn) return std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_idents(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (auto c = compare_ident(a[i], b[i]); c != 0) return c;
    return a.size() <=> b.size();
}

}  // namespace

std::string_view strip_leading_v(std::string_view text) {
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    return text;
}

std::expected<semver, std::string> parse_semver(std::string_view text) {
    semver v;
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_idents(text.substr(plus + 1), false, "build");
        if (!build) return std::unexpected(build.error());
        v.build = std::move(*build);
        text = text.substr(0, plus);
    }
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        auto pre = parse_idents(text.substr(dash + 1), true, "pre-release");
        if (!pre) return std::unexpected(pre.error());
        v.pre = std::move(*pre);
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    const char* names[] = {"major", "minor", "patch"};
    for (int i = 0; i < 3; ++i) {
        auto dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos))
            return std::unexpected("a version needs exactly three numbers: major.minor.patch");
        auto n = parse_number(text.substr(0, dot), names[i]);
        if (!n) return std::unexpected(n.error());
        *parts[i] = *n;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return v;
}

std::string semver::to_string() const {
    std::string s = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    auto join = [&s](char lead, const std::vector<std::string>& ids) {
        for (std::size_t i = 0; i < ids.size(); ++i) s += (i == 0 ? lead : '.') + ids[i];
    };
    join('-', pre);
    join('+', build);
    return s;
}

std::strong_ordering compare(const semver& a, const semver& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A pre-release ranks below its release.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto c = compare_idents(a.pre, b.pre); c != 0) return c;
    if (a.build.empty() != b.build.empty()) return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    return compare_idents(a.build, b.build);
}

}  // namespace quavrix::update
