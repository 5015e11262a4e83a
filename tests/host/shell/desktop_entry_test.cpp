// The desktop registration: Exec quoting by the desktop entry rules, the
// entry made from the bundle's template, and install/uninstall in a fresh
// data folder that already holds other programs' files.
#include "host/shell/desktop_entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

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
        // a field code must not come out of a folder name
        {"/x/100%u/quavrix", R"("/x/100%%u/quavrix")"},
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

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::set<std::string> files_under(const fs::path& dir) {
    std::set<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        out.insert(fs::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
    }
    return out;
}

TEST(desktop_entry, install_then_uninstall_leaves_the_folder_as_it_was) {
    const fs::path root = fs::temp_directory_path() / ("qx-desktop-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path bundle = root / "My Apps" / "Quavrix";
    const fs::path data = root / "data";
    const std::string id = "app.quavrix.desktop";
    write(bundle / "quavrix", "");
    write(bundle / "share/applications" / (id + ".desktop"), "[Desktop Entry]\nName=Quavrix\nExec=quavrix\n");
    write(bundle / "share/icons/hicolor/32x32/apps" / (id + ".png"), "png32");
    write(bundle / "share/icons/hicolor/256x256/apps" / (id + ".png"), "png256");
    // Someone else's files, and a folder of ours that exists already.
    write(data / "applications/other.desktop", "[Desktop Entry]\n");
    write(data / "icons/hicolor/32x32/apps/other.png", "x");
    const auto before = files_under(data);

    auto installed = install_registration(bundle, id, data);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(installed->size(), 3u);
    std::ifstream entry(data / "applications" / (id + ".desktop"));
    const std::string text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Exec=\"" + (bundle / "quavrix").string() + "\"\n"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(data / "icons/hicolor/256x256/apps" / (id + ".png")));
    // Installing again (a moved bundle) replaces, never duplicates.
    ASSERT_TRUE(install_registration(bundle, id, data));

    auto removed = uninstall_registration(id, data);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed->size(), 3u);
    EXPECT_EQ(files_under(data), before);
    auto again = uninstall_registration(id, data);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty());

    // A bundle without its entry installs nothing.
    fs::remove(bundle / "share/applications" / (id + ".desktop"));
    EXPECT_FALSE(install_registration(bundle, id, data));
    EXPECT_EQ(files_under(data), before);
    fs::remove_all(root);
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
