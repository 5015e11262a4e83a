#pragma once
// The updater against the HTTPS test server: one server and two key pairs per
// suite, a bundle and a temporary folder per test.
#include "host/update/updater.h"

#include "host/update/bundle_path.h"
#include "host/update/updater_testing.h"
#include "tests/host/update/support.h"
#include "tests/host/update/test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>

namespace quavrix::update {

using namespace testing;
using json = nlohmann::json;

// The trusted comment scripts/package signs for a release of this platform.
inline std::string claim(const std::string& version, const std::string& platform = "linux-x86_64") {
    return "Quavrix " + version + " " + platform + " (Quavrix-" + version + "-" + platform + ".tar.gz)";
}

class Updater : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new test_server();
        s_signer = new signer();
        s_other = new signer();
    }
    static void TearDownTestSuite() {
        delete s_server;
        delete s_signer;
        delete s_other;
    }
    static inline test_server* s_server = nullptr;
    static inline signer* s_signer = nullptr;
    static inline signer* s_other = nullptr;

    void SetUp() override {
        fs::create_directories(m_tmp);
        make_bundle(m_bundle, "old binary");
    }

    std::unique_ptr<updater> make(std::vector<std::string> endpoints, std::string version = "1.0.0",
                                  std::string ca = "", std::optional<fs::path> bundle = std::nullopt,
                                  transfer_limits limits = {}) {
        auto u = create_with_hooks({std::move(endpoints), s_signer->public_key_b64,
                                    ca.empty() ? s_server->ca_file() : ca, std::move(version),
                                    bundle ? *bundle : m_bundle},
                                   {m_tmp, {"/bin/sh", "-c", "exit 126", "refuse"}, {}}, limits);
        EXPECT_TRUE(u) << u.error();
        return u ? std::move(*u) : nullptr;
    }

    // Waits for the worker's answer; the bound only keeps a broken build from hanging ctest.
    static result check(updater& u) {
        std::promise<result> p;
        auto f = p.get_future();
        u.check([&p](result r) { p.set_value(std::move(r)); });
        EXPECT_EQ(f.wait_for(std::chrono::seconds(120)), std::future_status::ready);
        return f.get();
    }

    static result install(updater& u, std::uint64_t rid, std::vector<json>* progress = nullptr) {
        std::promise<result> p;
        auto f = p.get_future();
        auto mutex = std::make_shared<std::mutex>();
        u.download_and_install(
            rid, [progress, mutex](json m) { if (progress) { std::lock_guard l(*mutex); progress->push_back(std::move(m)); } },
            [&p](result r) { p.set_value(std::move(r)); });
        EXPECT_EQ(f.wait_for(std::chrono::seconds(120)), std::future_status::ready);
        return f.get();
    }

    // Serves `archive` at /Quavrix.tar.gz and a platforms manifest offering it.
    json offer(const std::string& version, const std::string& archive, const std::string& sig_text) {
        s_server->put_file("Quavrix.tar.gz", archive);
        json manifest = {{"version", version},
                         {"notes", "New voicings"},
                         {"pub_date", "2025-01-02T03:04:05Z"},
                         {"platforms",
                          {{"linux-x86_64-app", {{"url", s_server->url("/Quavrix.tar.gz")}, {"signature", base64(sig_text)}}}}}};
        return manifest;
    }

    // Offers `manifest` (its archive already served by offer()), installs it,
    // and expects a refusal naming `error_part` with the old bundle intact and
    // nothing left in the temporary folder.
    void expect_install_refused(const json& manifest, const std::string& what, const std::string& error_part) {
        s_server->set_routes({{"/update.json", {{"body", manifest.dump()}}}, {"/Quavrix.tar.gz", {{"file", "Quavrix.tar.gz"}}}});
        auto u = make({s_server->url("/update.json")});
        auto rec = check(*u);
        ASSERT_TRUE(rec && rec->is_object()) << what;
        auto got = install(*u, (*rec)["rid"].get<std::uint64_t>());
        ASSERT_FALSE(got) << what;
        EXPECT_NE(got.error().find(error_part), std::string::npos) << what << ": " << got.error();
        EXPECT_EQ(read_file(m_bundle / "quavrix"), "old binary") << what;
        EXPECT_TRUE(fs::is_empty(m_tmp)) << what;
    }

    temp_dir m_root;
    fs::path m_bundle = m_root.path / "apps/Quavrix";
    fs::path m_tmp = m_root.path / "tmp";
};

}  // namespace quavrix::update
