// The data folder's lock and the hand-over between launches, in one process:
// flock locks belong to the open file, so a second claim here meets the
// first's lock as another process's would.
#include "host/shell/single_instance.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

namespace quavrix::shell {
namespace {

namespace fs = std::filesystem;
using outcome = instance_claim::outcome;
using namespace std::chrono_literals;

class single_instance_test : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qx-instance-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path data() const { return m_root / "data" / "app.quavrix.desktop"; }
    fs::path runtime() const { return m_root / "runtime"; }
    instance_claim claim(std::chrono::milliseconds patience = 2s, const std::string& token = "") const {
        return claim_instance(data(), runtime(), "app.quavrix.desktop", token, patience);
    }
    // A later launch's claim on another thread while this one runs the
    // primary's loop, as the running window would.
    instance_claim claim_while_serving(const std::string& token) const {
        std::promise<instance_claim> promise;
        auto later = promise.get_future();
        std::thread launch([&] {
            promise.set_value(claim(5s, token));
            g_main_context_wakeup(nullptr);
        });
        while (later.wait_for(0s) != std::future_status::ready) g_main_context_iteration(nullptr, TRUE);
        launch.join();
        return later.get();
    }

    fs::path m_root;
};

TEST_F(single_instance_test, socket_lies_beside_the_lock_unless_the_path_is_too_long) {
    EXPECT_EQ(instance_socket_path("/home/a/.local/share/x", "/run/user/1", "x"), "/home/a/.local/share/x/instance.sock");
    const fs::path deep = "/home/a/" + std::string(120, 'd') + "/x";
    const fs::path other = "/home/b/" + std::string(120, 'd') + "/x";
    const fs::path in_runtime = instance_socket_path(deep, "/run/user/1", "app.quavrix.desktop");
    EXPECT_EQ(in_runtime.parent_path(), "/run/user/1");
    EXPECT_TRUE(in_runtime.filename().native().starts_with("app.quavrix.desktop-"));
    EXPECT_LE(in_runtime.native().size(), socket_path_limit);
    EXPECT_NE(in_runtime, instance_socket_path(other, "/run/user/1", "app.quavrix.desktop"));
}

TEST_F(single_instance_test, a_later_launch_hands_over_to_the_holder_with_its_token) {
    auto first = claim();
    ASSERT_EQ(first.kind, outcome::primary) << first.detail;
    std::vector<std::string> presented;
    first.guard->listen([&](const std::string& token) { presented.push_back(token); });
    EXPECT_EQ(claim_while_serving("launch-1").kind, outcome::handed_over);
    EXPECT_EQ(claim_while_serving("").kind, outcome::handed_over);
    EXPECT_EQ(presented, (std::vector<std::string>{"launch-1", ""}));
}

TEST_F(single_instance_test, an_ended_holder_leaves_the_folder_free_at_once) {
    auto first = claim();
    ASSERT_EQ(first.kind, outcome::primary);
    first.guard->listen([](const std::string&) {});
    first.guard.reset();
    EXPECT_FALSE(fs::exists(instance_socket_path(data(), runtime(), "app.quavrix.desktop")));
    auto next = claim(0ms);
    EXPECT_EQ(next.kind, outcome::primary) << next.detail;
}

TEST_F(single_instance_test, a_socket_left_by_a_crash_is_replaced) {
    fs::create_directories(data());
    std::ofstream(instance_socket_path(data(), runtime(), "app.quavrix.desktop")) << "stale";
    auto first = claim(0ms);
    ASSERT_EQ(first.kind, outcome::primary) << first.detail;
    first.guard->listen([](const std::string&) {});
    EXPECT_EQ(claim_while_serving("").kind, outcome::handed_over);
}

TEST_F(single_instance_test, a_holder_that_does_not_answer_is_not_joined) {
    auto first = claim();
    ASSERT_EQ(first.kind, outcome::primary);
    auto second = claim(200ms);
    EXPECT_EQ(second.kind, outcome::unreachable);
    EXPECT_EQ(second.guard, nullptr);
}

TEST_F(single_instance_test, a_folder_that_cannot_hold_a_lock_starts_unguarded) {
    std::ofstream(m_root / "data") << "a file where the folder belongs";
    auto c = claim(0ms);
    EXPECT_EQ(c.kind, outcome::unguarded);
    EXPECT_NE(c.detail.find("data"), std::string::npos) << c.detail;
}

}  // namespace
}  // namespace quavrix::shell
