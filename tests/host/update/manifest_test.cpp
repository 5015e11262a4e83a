#include "host/update/check.h"
#include "host/update/manifest.h"
#include "host/update/platform.h"
#include "host/update/rfc3339.h"

#include <gtest/gtest.h>

namespace quavrix::update {
namespace {

using json = nlohmann::json;

const json entry = {{"url", "https://example.test/a.tar.gz"}, {"signature", "c2ln"}};

TEST(Manifest, PlatformKeysComeFromTheBuild) {
    EXPECT_EQ(platform_keys[0], "linux-x86_64-app");
    EXPECT_EQ(platform_keys[1], "linux-x86_64");
}

TEST(Manifest, ValidityTable) {
    struct row {
        const char* what;
        json doc;
        const char* error_part;  // nullptr: valid
    };
    const row rows[] = {
        {"flat", {{"version", "1.0.0"}, {"url", "https://h/x"}, {"signature", "s"}}, nullptr},
        {"name instead of version", {{"name", "v1.0.0"}, {"url", "https://h/x"}, {"signature", "s"}}, nullptr},
        {"platforms", {{"version", "1.0.0"}, {"platforms", {{"linux-x86_64", entry}}}}, nullptr},
        {"empty platforms", {{"version", "1.0.0"}, {"platforms", json::object()}}, nullptr},
        {"full", {{"version", "vv2.0.0-rc.1"}, {"notes", "n"}, {"pub_date", "2024-02-29T12:00:00.123+01:00"},
                  {"platforms", {{"x", entry}}}}, nullptr},
        {"null optionals", {{"version", "1.0.0"}, {"notes", nullptr}, {"pub_date", nullptr}, {"platforms", {{"x", entry}}}}, nullptr},
        {"not an object", json::array(), "must be a JSON object"},
        {"no version", {{"url", "https://h/x"}, {"signature", "s"}}, "no 'version'"},
        {"version not string", {{"version", 1}, {"url", "https://h/x"}, {"signature", "s"}}, "must be a string"},
        {"bad version", {{"version", "1.0"}, {"url", "https://h/x"}, {"signature", "s"}}, "invalid manifest version"},
        {"bad pub_date", {{"version", "1.0.0"}, {"pub_date", "yesterday"}, {"url", "https://h/x"}, {"signature", "s"}}, "RFC 3339"},
        {"flat without url", {{"version", "1.0.0"}, {"signature", "s"}}, "missing field 'url'"},
        {"flat without signature", {{"version", "1.0.0"}, {"url", "https://h/x"}}, "missing field 'signature'"},
        {"flat url not a URL", {{"version", "1.0.0"}, {"url", "not a url"}, {"signature", "s"}}, "not a URL"},
        {"platforms not object", {{"version", "1.0.0"}, {"platforms", json::array()}}, "must be an object"},
        {"notes not string", {{"version", "1.0.0"}, {"notes", 3}, {"url", "https://h/x"}, {"signature", "s"}}, "'notes'"},
    };
    for (const auto& r : rows) {
        auto m = parse_manifest(r.doc);
        if (!r.error_part) {
            EXPECT_TRUE(m) << r.what << ": " << m.error();
        } else {
            ASSERT_FALSE(m) << r.what;
            EXPECT_NE(m.error().find(r.error_part), std::string::npos) << r.what << ": " << m.error();
        }
    }
}

TEST(Manifest, PlatformChoice) {
    auto entry_for = [](const char* key) { return json{{"url", std::string("https://h/") + key}, {"signature", key}}; };
    struct row {
        const char* what;
        json doc;
        const char* url;  // the URL chosen, or the error; nullptr: no entry
    };
    const row rows[] = {
        {"app key first", {{"version", "1.0.0"}, {"platforms", {{"linux-x86_64", entry_for("plain")}, {"linux-x86_64-app", entry_for("app")}}}}, "https://h/app"},
        {"plain key", {{"version", "1.0.0"}, {"platforms", {{"linux-x86_64", entry_for("plain")}}}}, "https://h/plain"},
        {"other platforms only", {{"version", "1.0.0"}, {"platforms", {{"darwin-aarch64", entry_for("mac")}}}}, nullptr},
        {"flat serves all", {{"version", "1.0.0"}, {"url", "https://h/flat"}, {"signature", "s"}}, "https://h/flat"},
        {"platforms wins over flat", {{"version", "1.0.0"}, {"url", "https://h/flat"}, {"signature", "s"}, {"platforms", {{"linux-x86_64", entry_for("plain")}}}}, "https://h/plain"},
        // Only the entry this build uses is judged: another platform's broken one blocks nothing.
        {"another platform's entry without signature", {{"version", "1.0.0"}, {"platforms", {{"windows-x86_64", {{"url", "https://h/w"}}}, {"linux-x86_64", entry_for("plain")}}}}, "https://h/plain"},
        {"another platform's entry not an object", {{"version", "1.0.0"}, {"platforms", {{"windows-x86_64", 3}, {"linux-x86_64-app", entry_for("app")}}}}, "https://h/app"},
        {"our entry broken: no fall-back", {{"version", "1.0.0"}, {"platforms", {{"linux-x86_64-app", {{"url", "https://h/a"}}}, {"linux-x86_64", entry_for("plain")}}}}, "platform 'linux-x86_64-app': missing field 'signature'"},
    };
    for (const auto& r : rows) {
        auto m = parse_manifest(r.doc);
        ASSERT_TRUE(m) << r.what;
        auto e = select_platform(*m, platform_keys);
        if (r.url && std::string_view(r.url).starts_with("https:")) {
            ASSERT_TRUE(e) << r.what;
            EXPECT_EQ(e->url, r.url) << r.what;
        } else if (r.url) {
            ASSERT_FALSE(e) << r.what;
            EXPECT_EQ(e.error(), r.url) << r.what;
        } else {
            ASSERT_FALSE(e) << r.what;
            EXPECT_NE(e.error().find("linux-x86_64-app, linux-x86_64"), std::string::npos) << e.error();
        }
    }
}

TEST(Manifest, Rfc3339) {
    for (auto good : {"2024-05-01T12:00:00Z", "2024-05-01t12:00:00z", "2024-05-01 12:00:00+02:00", "2024-02-29T23:59:60.999999Z"})
        EXPECT_TRUE(is_rfc3339(good)) << good;
    for (auto bad : {"", "2024-05-01", "2024-05-01T12:00:00", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z",
                     "2024-05-01T24:00:00Z", "2024-05-01T12:00:00.Z", "2024-05-01T12:00:00+2:00", "2024-05-01T12:00:00Zjunk"})
        EXPECT_FALSE(is_rfc3339(bad)) << bad;
}

// The endpoint loop's rules, with a scripted server per endpoint.
TEST(Check, EndpointLoop) {
    const std::string good = json{{"version", "2.0.0"}, {"url", "https://h/x"}, {"signature", "s"}}.dump();
    const std::string invalid = json{{"version", "nope"}, {"url", "https://h/x"}, {"signature", "s"}}.dump();
    using answer = std::expected<http_response, std::string>;
    struct row {
        const char* what;
        std::vector<answer> answers;
        const char* outcome;  // "manifest", "null" or part of the error
        int asked;
    };
    const row rows[] = {
        {"204 stops at once", {http_response{204, "No Content", ""}, http_response{200, "OK", good}}, "null", 1},
        {"non-2xx moves on", {http_response{500, "Internal Server Error", ""}, http_response{200, "OK", good}}, "manifest", 2},
        {"all non-2xx", {http_response{404, "Not Found", ""}, http_response{503, "", ""}}, no_valid_manifest, 2},
        {"not JSON fails at once", {http_response{200, "OK", "<html>"}, http_response{200, "OK", good}}, "parse error", 1},
        {"invalid remembered, next tried", {http_response{200, "OK", invalid}, http_response{200, "OK", good}}, "manifest", 2},
        {"invalid everywhere", {http_response{200, "OK", invalid}, http_response{404, "", ""}}, "invalid manifest version", 2},
        {"request error remembered", {std::unexpected(std::string("TLS broke")), http_response{404, "", ""}}, "TLS broke", 2},
        {"request error forgotten on success", {std::unexpected(std::string("TLS broke")), http_response{200, "OK", good}}, "manifest", 2},
    };
    for (const auto& r : rows) {
        std::vector<std::string> endpoints;
        for (std::size_t i = 0; i < r.answers.size(); ++i) endpoints.push_back("https://e" + std::to_string(i));
        int asked = 0;
        auto got = fetch_manifest(endpoints, [&](const std::string&) { return r.answers[asked++]; }, [](const std::string&) {});
        EXPECT_EQ(asked, r.asked) << r.what;
        std::string outcome = !got ? got.error() : *got ? "manifest" : "null";
        EXPECT_NE(outcome.find(r.outcome), std::string::npos) << r.what << ": " << outcome;
    }
}

TEST(Check, VersionRuleAndRecord) {
    auto current = *parse_semver("1.0.0");
    struct row { const char* version; bool offered; };
    for (auto r : {row{"1.0.0", false}, row{"0.9.9", false}, row{"1.0.0-rc.1", false}, row{"1.0.0+2", true},
                   row{"v1.0.1", true}}) {
        json doc = {{"version", r.version}, {"url", "https://h/x"}, {"signature", "s"}};
        auto found = evaluate({*parse_manifest(doc), doc}, current, platform_keys);
        ASSERT_TRUE(found) << r.version;
        EXPECT_EQ(found->has_value(), r.offered) << r.version;
    }
    // Missing platform entry fails even when nothing newer is offered.
    json old = {{"version", "0.1.0"}, {"platforms", {{"windows-x86_64", entry}}}};
    EXPECT_FALSE(evaluate({*parse_manifest(old), old}, current, platform_keys));

    json doc = {{"version", "vv1.2.0"}, {"notes", "line1\nline2"}, {"pub_date", "2024-05-01T12:00:00Z"}, {"url", "https://h/x"}, {"signature", "s"}};
    auto found = evaluate({*parse_manifest(doc), doc}, current, platform_keys);
    auto rec = update_record(7, "1.0.0", **found);
    EXPECT_EQ(rec, (json{{"rid", 7}, {"currentVersion", "1.0.0"}, {"version", "1.2.0"}, {"date", "2024-05-01T12:00:00Z"},
                         {"body", "line1\nline2"}, {"rawJson", doc}}));
    json bare = {{"version", "2.0.0"}, {"url", "https://h/x"}, {"signature", "s"}};
    auto rec2 = update_record(1, "1.0.0", **evaluate({*parse_manifest(bare), bare}, current, platform_keys));
    EXPECT_TRUE(rec2["date"].is_null());
    EXPECT_TRUE(rec2["body"].is_null());
}

}  // namespace
}  // namespace quavrix::update
