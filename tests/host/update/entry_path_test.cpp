#include "host/update/entry_path.h"

#include <gtest/gtest.h>

namespace quavrix::update {
namespace {

TEST(EntryPath, StripsTheTopFolderAndRefusesEscapes) {
    struct row {
        const char* in;
        const char* out;  // "" = skipped, "!" = refused
    };
    const row rows[] = {
        {"Quavrix/quavrix", "quavrix"},
        {"Quavrix/share/app/x.desktop", "share/app/x.desktop"},
        {"AnyName/a", "a"},
        {"./Quavrix/a", "a"},
        {"Quavrix//a/./b/", "a/b"},
        {"Quavrix/", ""},
        {"Quavrix", ""},
        {"README", ""},
        {"Quavrix/../etc/passwd", "!"},
        {"../x/y", "!"},
        {"Quavrix/a/..", "!"},
        {"/etc/passwd", "!"},
        {"/Quavrix/a", "!"},
        {"", "!"},
        {"Quavrix/..a/b..", "..a/b.."},
    };
    for (const auto& r : rows) {
        auto got = strip_first_component(r.in);
        std::string text = !got ? "!" : *got ? **got : "";
        EXPECT_EQ(text, r.out) << r.in;
    }
}

}  // namespace
}  // namespace quavrix::update
