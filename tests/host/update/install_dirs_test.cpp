// The repair at each start: what it puts back, what it deletes, what it leaves
// alone, and that nothing it meets makes it throw.
#include "host/update/install_dirs.h"

#include "tests/host/update/support.h"

#include <gtest/gtest.h>

namespace quavrix::update {
namespace {

using namespace testing;

enum class marker { this_bundle, other_bundle, none };
enum class at_bundle { app, nothing, link_loop };
enum class aside_kind { app, link_loop };

// A backup folder as a killed install leaves it: made (and marked) by install_dir,
// its lock gone with the process.
fs::path leftover_backup(const fs::path& tmp, marker m, aside_kind kind, const fs::path& bundle) {
    fs::path owner = m == marker::this_bundle ? bundle : m == marker::other_bundle ? fs::path("/opt/Quavrix") : fs::path();
    auto dir = install_dir::create(tmp, false, "backup", owner);
    EXPECT_TRUE(dir) << dir.error();
    fs::path p = dir->path();
    if (kind == aside_kind::app) make_bundle(p / "current_app", "moved aside");
    else fs::create_symlink("current_app", p / "current_app");
    dir->keep();
    return p;
}

TEST(Recovery, RestoresAndDeletesOnlyThisBundlesBackups) {
    struct row {
        const char* what;
        at_bundle bundle;
        marker mark;
        aside_kind kind;
        bool restored;  // the moved-aside app is back at the bundle path
        bool kept;      // the backup folder is still there
    };
    const row rows[] = {
        {"killed with the bundle aside", at_bundle::nothing, marker::this_bundle, aside_kind::app, true, false},
        {"another installation's, bundle path empty", at_bundle::nothing, marker::other_bundle, aside_kind::app, false, true},
        {"unmarked, bundle path empty", at_bundle::nothing, marker::none, aside_kind::app, false, true},
        {"killed after the swap", at_bundle::app, marker::this_bundle, aside_kind::app, false, false},
        {"another installation's, bundle in place", at_bundle::app, marker::other_bundle, aside_kind::app, false, true},
        {"unmarked, bundle in place", at_bundle::app, marker::none, aside_kind::app, false, true},
        {"moved-aside entry is a symlink loop", at_bundle::app, marker::this_bundle, aside_kind::link_loop, false, false},
        {"moved-aside entry is a symlink loop, bundle path empty", at_bundle::nothing, marker::this_bundle,
         aside_kind::link_loop, false, true},
        {"bundle path is a symlink loop", at_bundle::link_loop, marker::this_bundle, aside_kind::app, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        temp_dir root;
        const fs::path bundle = root.path / "apps/Quavrix", tmp = root.path / "tmp";
        fs::create_directories(tmp);
        fs::create_directories(bundle.parent_path());
        if (r.bundle == at_bundle::app) make_bundle(bundle, "installed");
        if (r.bundle == at_bundle::link_loop) fs::create_symlink("Quavrix", bundle);
        const fs::path backup = leftover_backup(tmp, r.mark, r.kind, bundle);

        EXPECT_NO_THROW(recover_interrupted_install(bundle, tmp));

        std::error_code ec;
        EXPECT_EQ(fs::exists(fs::symlink_status(backup, ec)), r.kept);
        const std::string now = fs::is_regular_file(fs::status(bundle / "quavrix", ec)) ? read_file(bundle / "quavrix") : "";
        const char* expected = r.restored ? "moved aside" : r.bundle == at_bundle::app ? "installed" : "";
        EXPECT_EQ(now, expected);
        if (r.kept && r.kind == aside_kind::app) EXPECT_EQ(read_file(backup / "current_app/quavrix"), "moved aside");
    }
}

// The marker holds the bundle path exactly; an update folder has none.
TEST(Recovery, BackupFoldersNameTheirBundle) {
    temp_dir root;
    const fs::path bundle = root.path / "odd name\nwith a line end/Quavrix";
    auto backup = install_dir::create(root.path, false, "backup", bundle);
    ASSERT_TRUE(backup) << backup.error();
    EXPECT_EQ(read_file(backup->path() / backup_marker), bundle.native());
    auto update = install_dir::create(root.path, true, "update");
    ASSERT_TRUE(update) << update.error();
    EXPECT_TRUE(fs::is_empty(update->path()));
    const fs::path gone = backup->path();
    backup = install_dir::create(root.path, false, "update");  // the old one is released and removed
    EXPECT_FALSE(fs::exists(gone));
}

}  // namespace
}  // namespace quavrix::update
