// What the window may show, and which document may call the host.
#include "host/shell/navigation.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace quavrix::shell {
namespace {

using enum navigation_verdict;

TEST(navigation, only_the_app_is_shown_and_clicked_links_go_outside) {
    struct row {
        std::string_view uri;
        navigation_verdict by_script;  // a script, a form, a drop, the host
        navigation_verdict by_click;   // a link the user clicked
    };
    const row rows[] = {
        {"quavrix://localhost/index.html", follow, follow},
        {"quavrix://localhost", follow, follow},
        {"QUAVRIX://LOCALHOST/index.html#x", follow, follow},
        {"quavrix://localhost?x=1", follow, follow},
        {"about:blank", follow, follow},
        {"about:srcdoc", follow, follow},
        {"http://127.0.0.1:8080/hostile.html", refuse, open_outside},
        {"https://quavrix.app/help", refuse, open_outside},
        {"HTTPS://quavrix.app/help", refuse, open_outside},
        {"mailto:a@b.c", refuse, open_outside},
        {"tel:+1555", refuse, open_outside},
        {"https:relative", refuse, refuse},
        {"file:///etc/hostname", refuse, refuse},
        {"file://localhost/etc/passwd", refuse, refuse},
        {"quavrix://localhost.evil.example/", refuse, refuse},
        {"quavrix://localhost:8080/index.html", refuse, refuse},
        {"quavrix://other/index.html", refuse, refuse},
        {"data:text/html,<p>x</p>", refuse, refuse},
        {"blob:quavrix://localhost/1234", refuse, refuse},
        {"javascript:alert(1)", refuse, refuse},
        {"about:config", refuse, refuse},
        {"ftp://example.org/x", refuse, refuse},
        {"", refuse, refuse},
        {"index.html", refuse, refuse},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(judge_navigation(r.uri, false), r.by_script) << r.uri;
        EXPECT_EQ(judge_navigation(r.uri, true), r.by_click) << r.uri;
    }
}

TEST(navigation, a_call_carries_its_documents_key_before_the_json) {
    const std::pair<std::string_view, std::pair<std::string_view, std::string_view>> rows[] = {
        {"0f3a-9b:{\"cmd\":\"x\"}", {"0f3a-9b", "{\"cmd\":\"x\"}"}},
        {"{\"cmd\":\"x\"}", {"", "{\"cmd\":\"x\"}"}},
        {"{\"cmd\":", {"", "{\"cmd\":"}},
        {":{}", {"", ":{}"}},
        {"KEY:{}", {"", "KEY:{}"}},
        {"", {"", ""}},
    };
    for (const auto& [text, parts] : rows) EXPECT_EQ(split_call(text), parts) << text;
}

// The attack: a page of another origin sets `location` back to the app and
// keeps calling while its replacement loads, when the view's URI already
// names the app. Neither it nor any document on its way out is answered as
// the app.
TEST(navigation, only_the_committed_app_document_is_the_app) {
    document_gate gate;
    EXPECT_EQ(gate.origin_for(""), "");
    gate.load_started();
    EXPECT_EQ(gate.committed("quavrix://localhost/index.html", "k1"), "k1");
    EXPECT_EQ(gate.finished("unused"), std::nullopt);
    EXPECT_EQ(gate.origin_for("k1"), "quavrix://localhost");
    EXPECT_EQ(gate.origin_for("k2"), "");
    EXPECT_EQ(gate.origin_for(""), "");

    // The app document is being replaced: its key stops working at once.
    gate.load_started();
    EXPECT_EQ(gate.origin_for("k1"), "");
    // Another origin commits: it gets no key, and the old one stays dead.
    EXPECT_EQ(gate.committed("http://127.0.0.1:8080/hostile.html", "k2"), std::nullopt);
    EXPECT_FALSE(gate.admitted());
    EXPECT_EQ(gate.origin_for("k1"), "");
    EXPECT_EQ(gate.origin_for("k2"), "");
    // It navigates back to the app: while that loads, nothing is the app.
    gate.load_started();
    EXPECT_EQ(gate.origin_for("k1"), "");
    EXPECT_EQ(gate.committed("quavrix://localhost/index.html", "k3"), "k3");
    EXPECT_EQ(gate.origin_for("k3"), "quavrix://localhost");
    EXPECT_EQ(gate.origin_for("k1"), "");
}

TEST(navigation, a_load_that_never_commits_leaves_the_old_document_its_place) {
    document_gate gate;
    gate.load_started();
    gate.committed("quavrix://localhost/", "k1");
    gate.load_started();
    EXPECT_EQ(gate.finished("k2"), "k2");
    EXPECT_EQ(gate.origin_for("k2"), "quavrix://localhost");
    EXPECT_EQ(gate.origin_for("k1"), "");

    // Not so for a document of another origin.
    gate.load_started();
    gate.committed("about:blank", "k3");
    gate.load_started();
    EXPECT_EQ(gate.finished("k4"), std::nullopt);
    EXPECT_EQ(gate.origin_for("k4"), "");
}

}  // namespace
}  // namespace quavrix::shell
