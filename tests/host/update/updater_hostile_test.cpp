// A hostile or broken update server, without the signing key or with only old
// signed releases: stalls, endless and huge answers, deep JSON, replayed and
// other platforms' archives. Each ends as an error (the page's "Failed —
// retry" or a skipped check); the installed bundle stays as it was.
#include "tests/host/update/updater_fixture.h"

#include <string>

namespace quavrix::update {
namespace {

json manifest_with(const std::string& version, const std::string& extra_key, json extra) {
    json m = {{"version", version}, {"platforms", {{"linux-x86_64", {{"url", "https://h/a.tar.gz"}, {"signature", "c2ln"}}}}}};
    m[extra_key] = std::move(extra);
    return m;
}

// Stall limits a test can wait out: under 1 KB/s for 2 s.
constexpr transfer_limits short_stall{5, 1024, 2, 30, 15};

TEST_F(Updater, StalledServerEndsTheCheckAndTheDownload) {
    auto archive = release_archive("2.0.0");
    json m = offer("2.0.0", archive, s_signer->sign(archive, false, claim("2.0.0")));
    auto u = make({s_server->url("/update.json")}, "1.0.0", "", std::nullopt, short_stall);

    s_server->set_routes({{"/update.json", {{"body", m.dump()}, {"stall", 600}}}});
    auto got = check(*u);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().find("too slow"), std::string::npos) << got.error();

    s_server->set_routes({{"/update.json", {{"body", m.dump()}}}, {"/Quavrix.tar.gz", {{"file", "Quavrix.tar.gz"}, {"stall", 600}}}});
    auto rec = check(*u);
    ASSERT_TRUE(rec && rec->is_object());
    const auto rid = (*rec)["rid"].get<std::uint64_t>();
    got = install(*u, rid);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().find("too slow"), std::string::npos) << got.error();
    EXPECT_EQ(read_file(m_bundle / "quavrix"), "old binary");
    EXPECT_TRUE(fs::is_empty(m_tmp));

    // The stalled attempt left the update pending: the retry succeeds.
    s_server->set_routes({{"/Quavrix.tar.gz", {{"file", "Quavrix.tar.gz"}}}});
    got = install(*u, rid);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(read_file(m_bundle / "share/readme.txt"), "version 2.0.0\n");
}

TEST_F(Updater, HugeDeepAndEndlessManifestsAreRefused) {
    std::string deep = std::string(60000, '[') + std::string(60000, ']');
    json huge = manifest_with("2.0.0", "notes", std::string(2 * 1024 * 1024, 'x'));
    struct row {
        const char* what;
        json route;
        const char* error_part;  // nullptr: offered
    };
    const row rows[] = {
        {"60,000 nested arrays in an ignored field",
         {{"body", R"({"version":"2.0.0","junk":)" + deep + R"(,"url":"https://h/a","signature":"c2ln"})"}}, "nests deeper"},
        {"2 MiB manifest", {{"body", huge.dump()}}, "larger than 1048576 bytes"},
        {"endless manifest", {{"body", "{\"version\":\"2.0.0\",\"notes\":\""}, {"endless", true}}, "larger than 1048576 bytes"},
        {"10 GB announced", {{"body", "{}"}, {"length", 10'000'000'000LL}}, "larger than 1048576 bytes"},
        {"brackets inside strings are text", {{"body", manifest_with("2.0.0", "notes", deep).dump()}}, nullptr},
    };
    auto u = make({s_server->url("/update.json")});
    for (const auto& r : rows) {
        s_server->set_routes({{"/update.json", r.route}});
        auto got = check(*u);
        if (!r.error_part) {
            EXPECT_TRUE(got && got->is_object()) << r.what << ": " << (got ? got->dump() : got.error());
            continue;
        }
        ASSERT_FALSE(got) << r.what;
        EXPECT_NE(got.error().find(r.error_part), std::string::npos) << r.what << ": " << got.error();
    }
}

TEST_F(Updater, LongNotesAreCutForThePage) {
    std::string notes = "é" + std::string(100 * 1024, 'n');  // a two-byte character first
    s_server->set_routes({{"/update.json", {{"body", manifest_with("2.0.0", "notes", notes).dump()}}}});
    auto u = make({s_server->url("/update.json")});
    auto got = check(*u);
    ASSERT_TRUE(got && got->is_object());
    const auto body = (*got)["body"].get<std::string>();
    EXPECT_LE(body.size(), notes_shown_limit + 3);
    EXPECT_TRUE(body.starts_with("é") && body.ends_with("\u2026")) << body.substr(0, 10);
    EXPECT_EQ((*got)["rawJson"]["notes"], notes);
}

TEST_F(Updater, EndlessOrOversizedArchivesAreRefused) {
    auto archive = release_archive("2.0.0");
    auto sig = s_signer->sign(archive, false, claim("2.0.0"));
    struct row {
        const char* what;
        json route;
        std::optional<std::uint64_t> announced;  // "size" in the manifest entry
    };
    const row rows[] = {
        {"endless body, size announced", {{"file", "Quavrix.tar.gz"}, {"endless", true}}, archive.size()},
        {"larger than announced", {{"file", "Quavrix.tar.gz"}}, archive.size() - 1},
        {"10 GB Content-Length", {{"file", "Quavrix.tar.gz"}, {"length", 10'000'000'000LL}}, std::nullopt},
    };
    for (const auto& r : rows) {
        json m = offer("2.0.0", archive, sig);
        if (r.announced) m["platforms"]["linux-x86_64-app"]["size"] = *r.announced;
        s_server->set_routes({{"/update.json", {{"body", m.dump()}}}, {"/Quavrix.tar.gz", r.route}});
        auto u = make({s_server->url("/update.json")});
        auto rec = check(*u);
        ASSERT_TRUE(rec && rec->is_object()) << r.what;
        auto got = install(*u, (*rec)["rid"].get<std::uint64_t>());
        ASSERT_FALSE(got) << r.what;
        EXPECT_NE(got.error().find("the update is larger than"), std::string::npos) << r.what << ": " << got.error();
        EXPECT_EQ(read_file(m_bundle / "quavrix"), "old binary") << r.what;
        EXPECT_TRUE(fs::is_empty(m_tmp)) << r.what;
    }
}

// An old release, correctly signed, offered as a newer one or for another
// platform: the signature's trusted comment says what it really is.
TEST_F(Updater, ReplayedOrForeignReleasesAreRefused) {
    struct row {
        const char* what;
        std::string comment;
        const char* error_part;
    };
    const row rows[] = {
        {"old release offered as 99.0.0", claim("1.5.0"), "the signed release is 1.5.0 for linux-x86_64, but the manifest offers 99.0.0"},
        {"another platform's release", claim("99.0.0", "windows-x86_64"), "for windows-x86_64"},
        {"a signature that names no release", "timestamp:1 file:x", "does not name a release"},
    };
    for (const auto& r : rows) {
        auto archive = release_archive("1.5.0");
        ASSERT_NO_FATAL_FAILURE(expect_install_refused(offer("99.0.0", archive, s_signer->sign(archive, false, r.comment)), r.what, r.error_part));
    }
}

}  // namespace
}  // namespace quavrix::update
