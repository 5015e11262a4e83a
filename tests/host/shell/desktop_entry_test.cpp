// The desktop entry: Exec quoting by the desktop entry rules, the entry made
// from the bundle's template, and where the user's data folder is.
#include "host/shell/desktop_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quavrix::shell {
namespace {

namespace fs = std::filesystem;

TEST(desktop_entry, exec_argument_quotes_and_escapes) {
    // path, the Exec text as written in the file ("" = refused)
    const std::pair<std::string, std::string> rows[] = {
        {"/opt/Quavrix/quavrix", R"("/opt/Quavrix/quavrix")"},
        {"/home/a b/Quavrix/quavrix", R"("/home/a b/Quavrix/quavrix")"},
        // inside quotes " ` $ \ take a backslash, which the string escape doubles
        {R"(/x/"q"/quavrix)", R"("/x/\\"q\\"/quavrix")"},
        {"/x/$HOME`id`/quavrix", R"("/x/\\$HOME\\`id\\`/quavrix")"},
        {R"(/x/back\slash/quavrix)", R"("/x/back\\\\slash/quavrix")"},
        // GLib looks for the program under the Exec text before it expands
        // "%%": such an entry would never show
        {"/x/100%u/quavrix", ""},
        {"/x/50%/quavrix", ""},
        {"/home/ユーザー/Quavrix/quavrix", R"("/home/ユーザー/Quavrix/quavrix")"},
        {"/x/new\nline/quavrix", ""},
        {"/x/tab\t/quavrix", ""},
        {"/x/\xff\xfe/quavrix", ""},
        {"/x/\xc0\xaf/quavrix", ""},
        {"/x/\xe3\x81/quavrix", ""},
    };
    for (const auto& [path, want] : rows) {
        auto got = exec_argument(path);
        if (want.empty()) {
            EXPECT_FALSE(got) << path;
        } else {
            ASSERT_TRUE(got) << path << ": " << got.error();
            EXPECT_EQ(*got, want) << path;
        }
    }
}

TEST(desktop_entry, entry_points_exec_and_tryexec_at_the_bundle) {
    const std::string tmpl =
        "[Desktop Entry]\nName=Quavrix\nExec=quavrix\nTryExec=old\nIcon=app.quavrix.desktop\n"
        "[Desktop Action other]\nExec=keep me\n";
    auto entry = entry_for(tmpl, "/home/a b/Quavrix/quavrix");
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(*entry,
              "[Desktop Entry]\nName=Quavrix\nExec=\"/home/a b/Quavrix/quavrix\"\n"
              "TryExec=/home/a b/Quavrix/quavrix\nIcon=app.quavrix.desktop\n"
              "[Desktop Action other]\nExec=keep me\n");
    EXPECT_FALSE(entry_for("[Desktop Entry]\nName=Quavrix\n", "/x/quavrix"));
    EXPECT_FALSE(entry_for(tmpl, "/x/\n/quavrix"));
}

TEST(desktop_entry, data_home_follows_the_xdg_rules) {
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    const char* old_home = std::getenv("HOME");
    const std::string keep_xdg = old_xdg ? old_xdg : "", keep_home = old_home ? old_home : "";
    setenv("HOME", "/home/u", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(user_data_home().value(), "/data");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(user_data_home().value(), "/home/u/.local/share");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(user_data_home().value(), "/home/u/.local/share");
    unsetenv("HOME");
    EXPECT_FALSE(user_data_home());
    if (old_xdg) setenv("XDG_DATA_HOME", keep_xdg.c_str(), 1);
    if (old_home) setenv("HOME", keep_home.c_str(), 1);
}

}  // namespace
}  // namespace quavrix::shell
