// What an install may replace and what it may install: only a folder that is
// our bundle and nothing else, only an unpacked release that is a whole bundle.
// Each attack runs a real install and checks that nothing on disk changed.
#include "host/update/bundle_path.h"
#include "host/update/install.h"

#include "tests/host/update/support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace quavrix::update {
namespace {

using namespace testing;

const std::vector<std::string> granting_launcher = {"/usr/bin/env"};  // runs the helper as we are

// Every path below `dir` with its type and contents, to show nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        auto rel = e.path().lexically_relative(dir).string();
        if (e.is_symlink()) out[rel] = "link " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) out[rel] = read_file(e.path());
        else out[rel] = "folder";
    }
    return out;
}

// Sets an environment variable for one scope.
struct scoped_env {
    std::string name;
    std::optional<std::string> old;
    scoped_env(std::string n, const std::string& value) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) old = v;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~scoped_env() {
        if (old) ::setenv(name.c_str(), old->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
};

// The bundle's files copied loose into `dir`, with its marker.
void spill_bundle(const fs::path& dir, const std::vector<std::string>& listed) {
    make_bundle(dir, "copied binary");
    write_file(dir / bundle_marker, marker_text("1.0.0", listed));
}

TEST(BundlePath, ProtectedFolders) {
    const folder_env env{"/home/ann",
                         {"/home/ann", "/home/ann/.local", "/home/ann/.local/bin", "/data/xdg", "/usr/share"}};
    struct row {
        const char* path;
        bool refused;
    };
    const row rows[] = {
        {"/", true},           {"//", true},           {"/usr", true},
        {"/usr/local", true},  {"/usr/local/", true},  {"/opt", true},
        {"/etc", true},        {"/home", true},        {"/home/ann", true},
        {"/home/ann/.", true}, {"/home/ann/.local", true}, {"/home/ann/.local/bin", true},
        {"/data", true},       {"/data/xdg", true},    {"/usr/share", true},
        {"relative/Quavrix", true},
        {"/opt/Quavrix", false},            {"/home/ann/Apps/Quavrix", false},
        {"/home/ann/.local/share/Quavrix", false}, {"/usr/local/lib/quavrix", false},
        {"/data/xdg/Quavrix", false},
    };
    for (const auto& r : rows) EXPECT_EQ(!protected_folder(r.path, env).empty(), r.refused) << r.path;
}

// A user who copied the bundle's contents into a prefix or a home folder: one
// "Update Now" must not replace that folder and all it holds.
TEST(BundlePath, RefusesFoldersThatAreMoreThanOurBundle) {
    temp_dir root;
    const fs::path home = root.path / "home";
    const fs::path all = root.path / "all-listed";
    const std::vector<std::string> bundle_names = {"quavrix", "quavrix-bundle.json", "share"};
    // ~/.local-like: the bundle's files beside the user's own.
    spill_bundle(home / ".local", bundle_names);
    write_file(home / ".local/bin/other-tool", "not ours");
    write_file(home / ".local/state/keyring", "secret");
    // A home folder holding the files at its top.
    spill_bundle(home, bundle_names);
    write_file(home / ".bashrc", "# mine");
    // A /usr/local- or /opt-like prefix outside the home.
    spill_bundle(root.path / "prefix", bundle_names);
    write_file(root.path / "prefix/lib/libother.so", "not ours");
    // A marker that lists everything is still no licence for the home folder.
    spill_bundle(all, {"quavrix", "quavrix-bundle.json", "share"});
    const fs::path bare = root.path / "no-marker", other = root.path / "other-app";
    make_bundle(bare, "x");
    fs::remove(bare / bundle_marker);
    make_bundle(other, "x");
    write_file(other / bundle_marker, R"({"identifier": "org.example.other", "entries": ["quavrix", "share", "quavrix-bundle.json"]})");
    const fs::path linked = root.path / "link-to-home";
    fs::create_directory_symlink(all, linked);

    scoped_env h("HOME", home.string());
    scoped_env x("XDG_DATA_HOME", (all / "share").string());
    struct row {
        const char* what;
        fs::path folder;
    };
    const row rows[] = {
        {"~/.local with the bundle's files in it", home / ".local"},
        {"the home folder with the bundle's files at its top", home},
        {"a prefix holding other programs' files", root.path / "prefix"},
        {"a folder holding $XDG_DATA_HOME", all},
        {"a link to that folder", linked},
        {"a bundle without a marker", bare},
        {"another application's marker", other},
    };
    const auto before = snapshot(root.path);
    for (const auto& r : rows) {
        auto got = install_bundle(bytes(release_archive("2.0.0")), r.folder, {root.path / "tmp", granting_launcher, {}});
        ASSERT_FALSE(got) << r.what;
        // The reason on a line of its own under the fixed text.
        EXPECT_TRUE(got.error().starts_with(std::string(not_a_bundle) + "\n" + r.folder.string() + " cannot be replaced: "))
            << r.what << ": " << got.error();
        EXPECT_FALSE(holds_our_bundle(r.folder)) << r.what;
    }
    EXPECT_EQ(snapshot(root.path), before);
}

// What file managers write into any folder they show does not block updates,
// and moves on into the new version; anything else is refused with its name.
TEST(BundlePath, DesktopClutterIsTolerated) {
    const std::vector<std::string> clutter = {".directory", ".DS_Store", "Thumbs.db", "desktop.ini", ".hidden",
                                              ".xdg-volume-info", ".Trash-1000", "._quavrix"};
    for (const auto& name : clutter) EXPECT_TRUE(desktop_clutter(name)) << name;
    for (const char* name : {"notes.txt", ".Trash-x", ".bashrc", "lib", "._", ".directory2"})
        EXPECT_FALSE(desktop_clutter(name)) << name;

    temp_dir root;
    const fs::path bundle = root.path / "apps" / "Quavrix";
    make_bundle(bundle, "old binary");
    fs::create_directories(root.path / "tmp");
    write_file(bundle / ".directory", "[Desktop Entry]\nIcon=folder-music\n");
    write_file(bundle / ".DS_Store", "finder");
    write_file(bundle / ".Trash-1000/files/old-notes.txt", "trashed, not gone");
    auto got = install_bundle(bytes(release_archive("2.0.0")), bundle, {root.path / "tmp", granting_launcher, {}});
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(read_file(bundle / "share/readme.txt"), "version 2.0.0\n");
    EXPECT_EQ(read_file(bundle / ".directory"), "[Desktop Entry]\nIcon=folder-music\n");
    EXPECT_EQ(read_file(bundle / ".Trash-1000/files/old-notes.txt"), "trashed, not gone");

    write_file(bundle / "notes.txt", "mine");
    const auto before = snapshot(root.path);
    got = install_bundle(bytes(release_archive("3.0.0")), bundle, {root.path / "tmp", granting_launcher, {}});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), std::string(not_a_bundle) + "\n" + bundle.string() +
                               " cannot be replaced: it holds notes.txt, which is not part of the bundle");
    EXPECT_EQ(snapshot(root.path), before);
}

// A correctly signed archive of the wrong shape must not replace a working
// application with one that cannot start or can never update again.
TEST(BundlePath, RefusesUnpackedReleasesOfTheWrongShape) {
    const std::string desktop = std::string(bundle_desktop_entry), marker = std::string(bundle_marker);
    const tar_entry exe{"Q/quavrix", tar_entry::file, "#!/bin/sh\n", 0755};
    const tar_entry entry{"Q/" + desktop, tar_entry::file, "[Desktop Entry]\n"};
    const tar_entry mark{"Q/" + marker, tar_entry::file, marker_text("2.0.0")};
    struct row {
        const char* what;
        std::vector<tar_entry> entries;
    };
    const row rows[] = {
        {"no top folder", {{"quavrix", tar_entry::file, "#!/bin/sh\n", 0755}, {desktop, tar_entry::file, "x"},
                           {marker, tar_entry::file, marker_text("2.0.0")}}},
        {"a nested top folder", {{"Q/Q/quavrix", tar_entry::file, "#!/bin/sh\n", 0755},
                                 {"Q/Q/" + desktop, tar_entry::file, "x"}, {"Q/Q/" + marker, tar_entry::file, marker_text("2.0.0")}}},
        {"several top folders", {exe, entry, {"R/" + marker, tar_entry::file, marker_text("2.0.0")}}},
        {"a loose file beside the top folder", {exe, entry, mark, {"README", tar_entry::file, "x"}}},
        {"no executable", {entry, mark}},
        {"an executable without its executable bit", {{"Q/quavrix", tar_entry::file, "#!/bin/sh\n", 0644}, entry, mark}},
        {"an executable that is a folder", {{"Q/quavrix", tar_entry::dir, "", 0755}, {"Q/quavrix/x", tar_entry::file, "x"}, entry, mark}},
        {"an executable that is a link", {{"Q/real", tar_entry::file, "#!/bin/sh\n", 0755}, {"Q/quavrix", tar_entry::symlink, "real"}, entry,
                                          {"Q/" + marker, tar_entry::file, marker_text("2.0.0", {"quavrix", "quavrix-bundle.json", "share", "real"})}}},
        {"no desktop entry", {exe, mark}},
        {"no marker", {exe, entry}},
        {"another application's marker", {exe, entry, {"Q/" + marker, tar_entry::file, R"({"identifier": "x", "entries": []})"}}},
        {"an entry the marker does not list", {exe, entry, mark, {"Q/extra", tar_entry::file, "x"}}},
        {"a file name with a line feed", {exe, entry, mark, {"Q/share/a\nb", tar_entry::file, "x"}}},
    };
    for (const auto& r : rows) {
        temp_dir root;
        const fs::path bundle = root.path / "apps/Quavrix";
        make_bundle(bundle, "old binary");
        fs::create_directories(root.path / "tmp");
        const auto before = snapshot(root.path);
        auto got = install_bundle(bytes(make_targz(r.entries)), bundle, {root.path / "tmp", granting_launcher, {}});
        EXPECT_FALSE(got) << r.what;
        EXPECT_EQ(snapshot(root.path), before) << r.what;
    }
}

// The build's own bundle folder is one the updater may replace and would
// install: the marker the build writes names our identifier and lists exactly
// the top-level entries the build puts into the folder.
TEST(BundlePath, TheBuiltBundleIsWhole) {
    const fs::path built = QX_BUILT_BUNDLE;
    auto installed = check_installed_bundle(built, folder_env{});
    EXPECT_TRUE(installed) << installed.error();
    auto unpacked = check_unpacked_bundle(built);
    EXPECT_TRUE(unpacked) << unpacked.error();

    const auto marker = nlohmann::json::parse(read_file(built / bundle_marker));
    EXPECT_EQ(marker.at("identifier").get<std::string>(), identifier);
    std::set<std::string> listed, present;
    for (const auto& e : marker.at("entries")) listed.insert(e.get<std::string>());
    for (const auto& e : fs::directory_iterator(built)) present.insert(e.path().filename().string());
    EXPECT_EQ(listed, present);
}

}  // namespace
}  // namespace quavrix::update
