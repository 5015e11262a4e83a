// What the web view may navigate to: its own page and the web, nothing local.
#include "host/shell/navigation.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace quavrix::shell {
namespace {

TEST(navigation, app_origin_and_web_pages_only) {
    const std::pair<std::string_view, bool> rows[] = {
        {"quavrix://localhost/index.html", true},
        {"quavrix://localhost", true},
        {"quavrix://localhost/", true},
        {"QUAVRIX://LOCALHOST/index.html#x", true},
        {"quavrix://localhost?x=1", true},
        {"https://quavrix.app/help", true},
        {"http://example.org", true},
        {"about:blank", true},
        {"about:srcdoc", true},
        {"file:///etc/hostname", false},
        {"FILE:///home/user/song.mid", false},
        {"file://localhost/etc/passwd", false},
        {"quavrix://localhost.evil.example/", false},
        {"quavrix://localhost:8080/index.html", false},
        {"quavrix://other/index.html", false},
        {"data:text/html,<p>x</p>", false},
        {"blob:quavrix://localhost/1234", false},
        {"javascript:alert(1)", false},
        {"about:config", false},
        {"ftp://example.org/x", false},
        {"https:relative", false},
        {"mailto:a@b.c", false},
        {"", false},
        {"index.html", false},
    };
    for (const auto& [uri, allowed] : rows) EXPECT_EQ(navigation_allowed(uri), allowed) << uri;
}

}  // namespace
}  // namespace quavrix::shell
