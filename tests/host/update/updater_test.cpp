#include "tests/host/update/updater_fixture.h"

namespace quavrix::update {
namespace {

using namespace testing;
using json = nlohmann::json;

TEST_F(Updater, RefusesBadConfiguration) {
    struct row {
        const char* what;
        updater_config config;
    };
    const row rows[] = {
        {"http endpoint", {{"http://127.0.0.1/update.json"}, s_signer->public_key_b64, "", "1.0.0", "/x"}},
        {"one of two endpoints plain", {{"https://a/update.json", "ftp://b/u"}, s_signer->public_key_b64, "", "1.0.0", "/x"}},
        {"no endpoint", {{}, s_signer->public_key_b64, "", "1.0.0", "/x"}},
        {"key not base64", {{"https://a/update.json"}, "!!!", "", "1.0.0", "/x"}},
        {"key not a key", {{"https://a/update.json"}, base64("untrusted comment: x\nAAAA\n"), "", "1.0.0", "/x"}},
        {"bad version", {{"https://a/update.json"}, s_signer->public_key_b64, "", "1.0", "/x"}},
    };
    for (const auto& r : rows) EXPECT_FALSE(updater::create(r.config)) << r.what;
    EXPECT_TRUE(updater::create({{"HTTPS://a/update.json"}, s_signer->public_key_b64, "", "0.1.1", "/x"}));
}

TEST_F(Updater, CheckAgainstHttpsServer) {
    auto manifest = [](const char* version, const char* key = "linux-x86_64") {
        return json{{"version", version}, {"platforms", {{key, {{"url", "https://h/a.tar.gz"}, {"signature", "c2ln"}}}}}}.dump();
    };
    struct row {
        const char* what;
        json routes;           // /a.json and /b.json are the two endpoints
        const char* outcome;   // "null", "record" or part of the error
        std::size_t requests;  // requests the server saw
    };
    const row rows[] = {
        {"204 stops at once", {{"/a.json", {{"status", 204}}}, {"/b.json", {{"body", manifest("2.0.0")}}}}, "null", 1},
        {"non-2xx everywhere", {{"/a.json", {{"status", 500}}}, {"/b.json", {{"status", 404}}}}, "Could not fetch a valid release JSON from the remote", 2},
        {"non-2xx then newer", {{"/a.json", {{"status", 503}}}, {"/b.json", {{"body", manifest("2.0.0")}}}}, "record", 2},
        {"not JSON", {{"/a.json", {{"body", "<html>oops</html>"}}}, {"/b.json", {{"body", manifest("2.0.0")}}}}, "parse error", 1},
        {"equal", {{"/a.json", {{"body", manifest("1.0.0")}}}}, "null", 1},
        {"older", {{"/a.json", {{"body", manifest("v0.9.0")}}}}, "null", 1},
        {"newer by build metadata", {{"/a.json", {{"body", manifest("1.0.0+2")}}}}, "record", 1},
        {"missing platform, newer", {{"/a.json", {{"body", manifest("2.0.0", "darwin-aarch64")}}}}, "linux-x86_64-app, linux-x86_64", 1},
        {"missing platform, older", {{"/a.json", {{"body", manifest("0.1.0", "darwin-aarch64")}}}}, "linux-x86_64-app, linux-x86_64", 1},
        {"invalid then nothing", {{"/a.json", {{"body", R"({"version":"x"})"}}}}, "invalid manifest version", 2},
        // Another platform's incomplete entry is that platform's problem.
        {"another platform's entry broken", {{"/a.json", {{"body", json{{"version", "2.0.0"}, {"platforms",
            {{"windows-x86_64", {{"url", "https://h/w.zip"}}}, {"linux-x86_64", {{"url", "https://h/a.tar.gz"}, {"signature", "c2ln"}}}}}}.dump()}}}},
         "record", 1},
    };
    auto u = make({s_server->url("/a.json"), s_server->url("/b.json")});
    for (const auto& r : rows) {
        s_server->set_routes(r.routes);
        auto got = check(*u);
        std::string outcome = !got ? got.error() : got->is_null() ? "null" : "record";
        EXPECT_NE(outcome.find(r.outcome), std::string::npos) << r.what << ": " << outcome;
        auto seen = s_server->requests();
        EXPECT_EQ(seen.size(), r.requests) << r.what;
        for (auto& req : seen) {
            EXPECT_EQ(req["headers"]["Accept"], "application/json");
            EXPECT_NE(req["headers"]["User-Agent"].get<std::string>().find("quavrix-updater/"), std::string::npos);
        }
    }
}

TEST_F(Updater, RecordsAndHandles) {
    auto archive = release_archive("2.0.0");
    json m = offer("v2.0.0", archive, s_signer->sign(archive, false, claim("2.0.0")));
    s_server->set_routes({{"/update.json", {{"body", m.dump()}}}});
    auto u = make({s_server->url("/update.json")});
    auto first = check(*u), second = check(*u);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, (json{{"rid", (*first)["rid"]}, {"currentVersion", "1.0.0"}, {"version", "2.0.0"},
                            {"date", "2025-01-02T03:04:05Z"}, {"body", "New voicings"}, {"rawJson", m}}));
    EXPECT_NE((*first)["rid"], (*second)["rid"]);

    auto nowhere = make({s_server->url("/update.json")}, "1.0.0", "", fs::path());
    auto got = check(*nowhere);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "Failed to determine updater package extract path.\nthe application's own folder is unknown");

    // The test CA is not in the system store: without it, TLS must fail.
    auto strict = create_with_hooks({{s_server->url("/update.json")}, s_signer->public_key_b64, "", "1.0.0", m_bundle}, {});
    ASSERT_TRUE(strict);
    got = check(**strict);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().find("certificate"), std::string::npos) << got.error();
}

// An install swaps out and deletes the folder at the bundle path: the check
// keeps an update only for a folder that holds our bundle.
TEST_F(Updater, CheckNeedsOurBundle) {
    auto archive = release_archive("2.0.0");
    s_server->set_routes({{"/update.json", {{"body", offer("2.0.0", archive, s_signer->sign(archive, false, claim("2.0.0"))).dump()}}}});
    const fs::path bin = m_root.path / "bin", desktop_only = m_root.path / "desktop-only";
    write_file(bin / "quavrix", "a copied executable");
    write_file(bin / "other-tool", "not ours");
    write_file(desktop_only / bundle_desktop_entry, "[Desktop Entry]\n");
    const fs::path prefix = m_root.path / "prefix";
    make_bundle(prefix, "copied binary");
    write_file(prefix / "bin/other-tool", "not ours");
    fs::create_directories(m_root.path / "folder-entry/quavrix");
    write_file(m_root.path / "folder-entry" / bundle_desktop_entry, "[Desktop Entry]\n");
    struct row {
        const char* what;
        fs::path bundle;
        bool offered;
    };
    const row rows[] = {
        {"a real bundle", m_bundle, true},
        {"the same bundle, not normalised", m_root.path / "apps/./Quavrix/", true},
        {"a folder holding only a copy of the executable", bin, false},
        {"a prefix holding the bundle's files and others", prefix, false},
        {"a folder holding only the desktop entry", desktop_only, false},
        {"an executable that is a folder", m_root.path / "folder-entry", false},
        {"a folder that does not exist", m_root.path / "gone", false},
        {"the root folder", "/", false},
        {"the root folder, spelt //", "//", false},
        {"a relative path", "apps/Quavrix", false},
        {"no path", fs::path(), false},
    };
    for (const auto& r : rows) {
        auto u = make({s_server->url("/update.json")}, "1.0.0", "", r.bundle);
        auto got = check(*u);
        if (r.offered) {
            EXPECT_TRUE(got && got->is_object()) << r.what << ": " << (got ? got->dump() : got.error());
        } else {
            ASSERT_FALSE(got) << r.what;
            // The folder and the reason follow on a line of their own.
            EXPECT_TRUE(got.error().starts_with("Failed to determine updater package extract path.\n")) << r.what;
            EXPECT_GT(got.error().size(), std::string_view("Failed to determine updater package extract path.\n").size())
                << r.what;
        }
    }
    EXPECT_EQ(read_file(bin / "quavrix"), "a copied executable");
}

TEST_F(Updater, DownloadsVerifiesAndInstalls) {
    auto archive = release_archive("2.0.0");
    s_server->set_routes({{"/update.json", {{"body", offer("2.0.0", archive, s_signer->sign(archive, false, claim("2.0.0"))).dump()}}},
                          {"/Quavrix.tar.gz", {{"status", 404}}}});
    auto u = make({s_server->url("/update.json")});
    auto rec = check(*u);
    ASSERT_TRUE(rec && rec->is_object());
    auto rid = (*rec)["rid"].get<std::uint64_t>();

    // A failed download keeps the pending update for a retry. 599 has no
    // reason phrase: the server sends "HTTP/1.1 599 " and the text ends at the code.
    struct row {
        long status;
        const char* error;
    };
    const row rows[] = {
        {404, "Download request failed with status: 404 Not Found"},
        {599, "Download request failed with status: 599"},
    };
    result got;
    for (const auto& r : rows) {
        s_server->set_routes({{"/Quavrix.tar.gz", {{"status", r.status}}}});
        got = install(*u, rid);
        ASSERT_FALSE(got) << r.status;
        EXPECT_EQ(got.error(), r.error);
        EXPECT_EQ(read_file(m_bundle / "quavrix"), "old binary");
    }

    s_server->set_routes({{"/Quavrix.tar.gz", {{"file", "Quavrix.tar.gz"}}}});
    std::vector<json> progress;
    got = install(*u, rid, &progress);
    ASSERT_TRUE(got) << got.error();
    EXPECT_TRUE(got->is_null());
    EXPECT_EQ(read_file(m_bundle / "share/readme.txt"), "version 2.0.0\n");
    EXPECT_TRUE(fs::is_empty(m_tmp));

    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), (json{{"event", "Started"}, {"data", {{"contentLength", archive.size()}}}}));
    EXPECT_EQ(progress.back(), (json{{"event", "Finished"}}));
    std::size_t sum = 0;
    for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
        EXPECT_EQ(progress[i]["event"], "Progress");
        sum += progress[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(sum, archive.size());
    auto seen = s_server->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["headers"]["Accept"], "application/octet-stream");

    // Installed updates are no longer pending.
    EXPECT_FALSE(install(*u, rid));
}

TEST_F(Updater, UnknownLengthIsReportedAsNull) {
    auto archive = release_archive("3.0.0");
    s_server->set_routes({{"/update.json", {{"body", offer("3.0.0", archive, s_signer->sign(archive, true, claim("3.0.0"))).dump()}}},
                          {"/Quavrix.tar.gz", {{"file", "Quavrix.tar.gz"}, {"no_length", true}}}});
    auto u = make({s_server->url("/update.json")});
    auto rec = check(*u);
    ASSERT_TRUE(rec && rec->is_object());
    std::vector<json> progress;
    auto got = install(*u, (*rec)["rid"].get<std::uint64_t>(), &progress);
    ASSERT_TRUE(got) << got.error();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), (json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
}

TEST_F(Updater, RefusedSignaturesTouchNothing) {
    auto archive = release_archive("2.0.0");
    std::string tampered = archive;
    tampered[tampered.size() / 3] ^= 0x20;
    struct row {
        const char* what;
        std::string served, sig_text;
        const char* error_part;
    };
    const row rows[] = {
        {"other key", archive, s_other->sign(archive, false, claim("2.0.0")), "different key"},
        {"tampered archive", tampered, s_signer->sign(archive, false, claim("2.0.0")), "does not match"},
        {"garbled signature", archive, "not a minisig", "not a minisign signature"},
    };
    for (const auto& r : rows) {
        ASSERT_NO_FATAL_FAILURE(expect_install_refused(offer("2.0.0", r.served, r.sig_text), r.what, r.error_part));
    }
}

// The release tooling and the updater agree: what scripts/package makes, the
// updater finds, verifies and installs.
TEST_F(Updater, InstallsWhatThePackagerMakes) {
    temp_dir work;
    write_file(work.path / "bundle/quavrix", "#!/bin/sh\necho 4.0.0\n");
    fs::permissions(work.path / "bundle/quavrix", fs::perms(0755));
    write_file(work.path / "bundle/share/readme.txt", "version 4.0.0\n");
    write_file(work.path / "bundle" / bundle_desktop_entry, "[Desktop Entry]\n");
    write_file(work.path / "bundle" / bundle_marker, marker_text("4.0.0"));
    const auto d = work.path.string(), keys = s_signer->dir.path.string();
    run(std::string(QX_REPO_DIR) + "/scripts/package --key '" + keys + "/k.key' --pubkey '" + keys +
        "/k.pub' --base-url '" + s_server->url("/rel") + "' --bundle '" + d + "/bundle' --version 4.0.0 --out '" + d +
        "/out' --notes 'Packaged' >/dev/null 2>&1");
    const std::string name = "Quavrix-4.0.0-linux-x86_64.tar.gz";
    s_server->put_file(name, read_file(work.path / "out" / name));
    s_server->put_file("update.json", read_file(work.path / "out/update.json"));
    s_server->set_routes({{"/update.json", {{"file", "update.json"}}}, {"/rel/" + name, {{"file", name}}}});

    auto u = make({s_server->url("/update.json")}, "0.1.1");
    auto rec = check(*u);
    ASSERT_TRUE(rec && rec->is_object()) << (rec ? rec->dump() : rec.error());
    EXPECT_EQ((*rec)["version"], "4.0.0");
    EXPECT_EQ((*rec)["body"], "Packaged");
    auto got = install(*u, (*rec)["rid"].get<std::uint64_t>());
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(read_file(m_bundle / "share/readme.txt"), "version 4.0.0\n");
    EXPECT_EQ(fs::status(m_bundle / "quavrix").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

}  // namespace
}  // namespace quavrix::update
