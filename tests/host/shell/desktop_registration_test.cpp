// Installing and removing the desktop registration in a data folder that
// already holds the user's and other programs' files.
#include "host/shell/desktop_entry.h"
#include "quavrix/identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

namespace quavrix::shell {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> files_under(const fs::path& dir) {
    std::set<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        out.insert(fs::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
    }
    return out;
}

struct fixture {
    fs::path root = fs::temp_directory_path() / ("qx-desktop-" + std::to_string(::getpid()));
    fs::path bundle = root / "My Apps" / "Quavrix";
    fs::path data = root / "data";
    std::string id{quavrix::identifier};
    fs::path entry = data / "applications" / (id + ".desktop");
    fixture() {
        fs::remove_all(root);
        write(bundle / "quavrix", "");
        write(bundle / "share/applications" / (id + ".desktop"), "[Desktop Entry]\nName=Quavrix\nExec=quavrix\n");
        write(bundle / "share/icons/hicolor/32x32/apps" / (id + ".png"), "png32");
        write(bundle / "share/icons/hicolor/256x256/apps" / (id + ".png"), "png256");
    }
    ~fixture() { fs::remove_all(root); }
};

TEST(desktop_registration, install_then_uninstall_leaves_the_folder_as_it_was) {
    fixture f;
    const fs::path &bundle = f.bundle, &data = f.data, &entry_file = f.entry;
    const std::string& id = f.id;
    // Someone else's files, and a folder of ours that exists already (empty).
    write(data / "applications/other.desktop", "[Desktop Entry]\n");
    write(data / "icons/hicolor/32x32/apps/other.png", "x");
    fs::create_directories(data / "icons/hicolor/256x256");
    const auto before = files_under(data);

    auto installed = install_registration(bundle, id, data);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(installed->size(), 3u);
    std::ifstream entry(entry_file);
    const std::string text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Exec=\"" + (bundle / "quavrix").string() + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nX-Quavrix-Created-Folders=icons/hicolor/256x256/apps;\nX-Quavrix-Installed-Files="),
              std::string::npos) << text;
    EXPECT_TRUE(fs::exists(data / "icons/hicolor/256x256/apps" / (id + ".png")));
    // Installing again (a moved bundle) replaces, never duplicates, and keeps
    // the folders the first install made on the list.
    ASSERT_TRUE(install_registration(bundle, id, data));
    // An update brings another entry and icons: what the install wrote still goes.
    write(bundle / "share/applications" / (id + ".desktop"), "[Desktop Entry]\nName=Quavrix 2\nExec=quavrix\n");
    write(bundle / "share/icons/hicolor/32x32/apps" / (id + ".png"), "png32, redrawn");

    auto removed = uninstall_registration(bundle, id, data);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed->removed.size(), 4u);  // the entry, two icons, the apps folder made for one
    EXPECT_TRUE(removed->kept.empty());
    EXPECT_EQ(files_under(data), before);
    auto again = uninstall_registration(bundle, id, data);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->removed.empty() && again->kept.empty());

    // A bundle without its entry installs nothing.
    fs::remove(bundle / "share/applications" / (id + ".desktop"));
    EXPECT_FALSE(install_registration(bundle, id, data));
    EXPECT_EQ(files_under(data), before);
}

// Files under our names that an install did not write stay, and so do the
// folders that held them before: a user's link to their own entry, an entry
// edited by hand, an icon of their own.
TEST(desktop_registration, uninstall_removes_only_what_install_wrote) {
    fixture f;
    const fs::path dotfiles = f.root / "dotfiles";
    write(dotfiles / "quavrix.desktop", "[Desktop Entry]\nName=Mine\nExec=mine\n");
    write(dotfiles / "icon.png", "my icon");
    struct row {
        const char* what;
        std::function<void()> arrange;
        std::size_t kept;
    };
    const row rows[] = {
        {"a link to the user's entry",
         [&] {
             fs::create_directories(f.entry.parent_path());
             fs::create_symlink(dotfiles / "quavrix.desktop", f.entry);
         },
         1},
        {"an entry edited by hand",
         [&] {
             ASSERT_TRUE(install_registration(f.bundle, f.id, f.data));
             std::ofstream(f.entry, std::ios::app) << "NoDisplay=true\n";
             // (its icons, which are ours, would go)
             fs::remove_all(f.data / "icons/hicolor/32x32/apps");
             fs::remove_all(f.data / "icons/hicolor/256x256/apps");
         },
         1},
        {"a link to the user's icon and an icon of their own",
         [&] {
             fs::create_directories(f.data / "icons/hicolor/32x32/apps");
             fs::create_symlink(dotfiles / "icon.png", f.data / "icons/hicolor/32x32/apps" / (f.id + ".png"));
             write(f.data / "icons/hicolor/256x256/apps" / (f.id + ".png"), "drawn by the user");
         },
         2},
    };
    for (const auto& r : rows) {
        fs::remove_all(f.data);
        write(f.data / "applications/other.desktop", "[Desktop Entry]\n");
        r.arrange();
        const auto before = files_under(f.data);
        const auto dots = files_under(dotfiles);
        auto report = uninstall_registration(f.bundle, f.id, f.data);
        ASSERT_TRUE(report) << r.what << ": " << report.error();
        EXPECT_EQ(report->kept.size(), r.kept) << r.what;
        EXPECT_TRUE(report->removed.empty()) << r.what;
        EXPECT_EQ(files_under(f.data), before) << r.what;
        EXPECT_EQ(files_under(dotfiles), dots) << r.what;
        EXPECT_EQ(read_text(dotfiles / "quavrix.desktop"), "[Desktop Entry]\nName=Mine\nExec=mine\n") << r.what;
    }
}

}  // namespace
}  // namespace quavrix::shell
