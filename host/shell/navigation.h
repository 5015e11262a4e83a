#pragma once
// Which navigations the web view may follow. The window shows the app's own
// page; a dropped file or any other local or unknown scheme must not replace
// it (the bridge would refuse the new origin and the page would be lost).
#include <string_view>

namespace quavrix::shell {

// True for the app-private origin, web pages (a plain link in the page is
// followed, as in any browser) and the blank documents frames start with.
bool navigation_allowed(std::string_view uri);

}  // namespace quavrix::shell
