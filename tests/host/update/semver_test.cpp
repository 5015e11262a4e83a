#include "host/update/semver.h"

#include <gtest/gtest.h>

namespace quavrix::update {
namespace {

int cmp(const char* a, const char* b) {
    auto va = parse_semver(a), vb = parse_semver(b);
    EXPECT_TRUE(va && vb) << a << " / " << b;
    auto c = compare(*va, *vb);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

TEST(Semver, PrecedenceTable) {
    // lower, higher: each row must order strictly, both ways round.
    const char* rows[][2] = {
        {"1.0.0", "2.0.0"},           {"2.0.0", "2.1.0"},           {"2.1.0", "2.1.1"},
        {"1.9.0", "1.10.0"},          {"1.0.0-alpha", "1.0.0"},     {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"}, {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta", "1.0.0-beta.2"}, {"1.0.0-beta.2", "1.0.0-beta.11"}, {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"1.0.0-rc.1", "1.0.0"},      {"1.0.0", "1.0.0+2"},         {"1.0.0+2", "1.0.0+10"},
        {"1.0.0+10", "1.0.0+build"},  {"1.0.0+a", "1.0.0+a.b"},     {"1.0.0-rc.1+9", "1.0.0"},
        {"1.0.0-9", "1.0.0-a"},       {"0.1.1", "0.1.2-rc.1"},
        {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
    };
    for (auto& r : rows) {
        EXPECT_EQ(cmp(r[0], r[1]), -1) << r[0] << " < " << r[1];
        EXPECT_EQ(cmp(r[1], r[0]), 1) << r[1] << " > " << r[0];
    }
    EXPECT_EQ(cmp("1.2.3-rc.1+b.7", "1.2.3-rc.1+b.7"), 0);
}

TEST(Semver, ParseAndCanonicalText) {
    struct row { const char* in; const char* out; };
    for (auto r : {row{"0.1.1", "0.1.1"}, row{"1.2.3-rc.1", "1.2.3-rc.1"}, row{"1.2.3+007.x-y", "1.2.3+007.x-y"},
                   row{"10.20.30-a-b.0+c", "10.20.30-a-b.0+c"}}) {
        auto v = parse_semver(r.in);
        ASSERT_TRUE(v) << r.in << ": " << v.error();
        EXPECT_EQ(v->to_string(), r.out);
    }
}

TEST(Semver, RejectsInvalidForms) {
    for (auto bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
                     "1.2.3+", "1.2.3+a..b", "1.2.3-a_b", "v1.2.3", " 1.2.3", "1.2.3 ", "-1.2.3", "1.2.x",
                     "99999999999999999999999.0.0", "1.2.3-é"})
        EXPECT_FALSE(parse_semver(bad)) << bad;
}

TEST(Semver, LeadingVsAreDropped) {
    struct row { const char* in; const char* out; };
    for (auto r : {row{"v1.0.0", "1.0.0"}, row{"vvv1.0.0", "1.0.0"}, row{"1.0.0", "1.0.0"}, row{"V1.0.0", "V1.0.0"},
                   row{"v", ""}})
        EXPECT_EQ(strip_leading_v(r.in), r.out);
}

}  // namespace
}  // namespace quavrix::update
