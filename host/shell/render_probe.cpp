// The facts for choose_render_path(), gathered cheaply: creating a GL context
// only to read its renderer string would load Mesa and cost tens of
// milliseconds and megabytes at every start, the very thing the software path
// avoids. Instead: is there a DRM render node of a hardware driver we may
// open (without one Mesa can only rasterize in software), and does the
// display let clients render directly (X11: DRI3 or DRI2 over a local socket;
// Xvfb, Xvnc and forwarded displays offer neither, and GL there is llvmpipe)?
// Measured on a loaded 2-core machine: the render-node scan 1 µs; the X
// question, asked only where a GPU render node exists, 1–5 ms (a connection
// of its own and two round trips), against ~50 ms and tens of MiB for a GL
// context made only to read its renderer string.
#include "host/shell/render_probe.h"

#include "host/shell/application.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace quavrix::shell {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool x11_direct_rendering() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    // Direct rendering hands buffers over as file descriptors: only over a
    // local socket.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const bool local = getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                       address.ss_family == AF_UNIX;
    int opcode = 0, event = 0, error = 0;
    const bool direct = local && (XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
                                  XQueryExtension(display, "DRI2", &opcode, &event, &error));
    XCloseDisplay(display);
    return direct;
}

bool display_direct_rendering() {
    const std::string backend = env("GDK_BACKEND");
    const bool wayland = !env("WAYLAND_DISPLAY").empty() && !backend.starts_with("x11");
    if (wayland) return true;  // Wayland clients always render into their own buffers
    return !env("DISPLAY").empty() && x11_direct_rendering();
}

}  // namespace

render_facts probe_render_facts(const std::filesystem::path& sys_drm, const std::filesystem::path& dev_dri) {
    render_facts facts;
    facts.forced = env("QUAVRIX_RENDERER");
    facts.user_gsk = env("GSK_RENDERER");
    facts.user_gdk_debug = std::getenv("GDK_DEBUG") != nullptr;
    facts.user_webkit_dmabuf = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr;
    // A forced path or the user's renderer decides without the machine.
    if (facts.forced == "gpu" || facts.forced == "software" || !facts.user_gsk.empty()) return facts;
    facts.gpu_device = gpu_render_node(sys_drm, dev_dri);
    facts.display_gl = facts.gpu_device && display_direct_rendering();
    return facts;
}

rendering choose_rendering() {
    const render_choice choice = choose_render_path(probe_render_facts());
    if (!choice.warning.empty()) std::cerr << "quavrix: " << choice.warning << '\n';
    // Whoever forces a path is told which one was taken and why.
    if (std::getenv("QUAVRIX_RENDERER") != nullptr) {
        std::cerr << "quavrix: " << (choice.path == render_path::gpu ? "GPU" : "software") << " rendering ("
                  << choice.reason << ")\n";
    }
    rendering out{choice.path, {}};
    for (const auto& [name, value] : choice.variables) {
        setenv(name.c_str(), value.c_str(), 1);
        out.own_variables.push_back(name);
    }
    return out;
}

}  // namespace quavrix::shell
