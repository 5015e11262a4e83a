// Test builds only: QUAVRIX_TEST_SCRIPT runs after the page has loaded, or
// with QUAVRIX_TEST_SCRIPT_AT=start before the page's own scripts (in the top
// frame, after the bridge: the start-up benchmark watches the first chord
// appear and be painted); test_report writes its argument to
// QUAVRIX_TEST_REPORT and quits with 0. Like the bridge, the script runs in
// the app's own documents only, and test_report is a host command: a call
// from any other document is refused as any other command is.
#ifdef QUAVRIX_TEST_HOOKS
#include "host/shell/gtk_parts.h"

#include <fstream>
#include <sstream>
#include <string_view>

namespace quavrix::shell {

std::string test_script() {
    const char* path = g_getenv("QUAVRIX_TEST_SCRIPT");
    if (path == nullptr || *path == '\0') return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        g_warning("cannot read QUAVRIX_TEST_SCRIPT %s", path);
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool test_script_at_start() {
    const char* at = g_getenv("QUAVRIX_TEST_SCRIPT_AT");
    return at != nullptr && std::string_view(at) == "start";
}

bool handle_test_report(invocation& inv, app_handle& app) {
    if (inv.cmd != "test_report") return false;
    if (const char* path = g_getenv("QUAVRIX_TEST_REPORT"); path != nullptr && *path != '\0') {
        std::ofstream(path, std::ios::binary) << inv.args.dump(2) << '\n';
    }
    inv.respond(nullptr);
    app.quit(0);
    return true;
}

}  // namespace quavrix::shell
#endif
