// One name for the application everywhere a desktop matches it: the
// identifier is the GApplication id (the Wayland app id), the program name
// and, on X11, both halves of WM_CLASS. Launchers match the window to the
// desktop entry (<identifier>.desktop, StartupWMClass=<identifier>) by it;
// otherwise X11 shows the executable's name and a second, icon-less entry.
#include "host/shell/gtk_parts.h"

#include <gdk/x11/gdkx.h>

namespace quavrix::shell {

void name_program(const std::string& identifier) { g_set_prgname(identifier.c_str()); }

void name_x11_class(const std::string& identifier) {
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
        gdk_x11_display_set_program_class(display, identifier.c_str());
    }
}

}  // namespace quavrix::shell
