#pragma once
// Which way the window is drawn on this machine, decided before GTK starts.
//
// The page is a few static SVG drawings that change on a key press or a MIDI
// note. Where GL runs on a real GPU, GTK's default (GL) renderer and WebKit's
// accelerated compositing draw a frame without the CPU touching its pixels,
// which is what a large or HiDPI window needs. Where GL would be a software
// rasterizer (llvmpipe, softpipe) or is missing, that same path costs more CPU
// than painting with cairo, and loading Mesa slows the start; there GTK's
// cairo renderer with GL switched off and WebKit's own CPU painting win.
//
// The decision is pure; the facts are gathered by probe_render_facts()
// (render_probe.cpp).
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quavrix::shell {

enum class render_path { gpu, software };

struct render_facts {
    std::string forced;        // QUAVRIX_RENDERER: "gpu", "software", "auto" or ""
    std::string user_gsk;      // GSK_RENDERER as the user set it, or ""
    // The user set these (theirs stay as they are).
    bool user_gdk_debug = false;      // GDK_DEBUG
    bool user_webkit_dmabuf = false;  // WEBKIT_DISABLE_DMABUF_RENDERER
    bool gpu_device = false;   // a DRM render node of a hardware driver we may open
    bool display_gl = false;   // the display lets GL clients render directly (X11: DRI3/DRI2; Wayland)
};

struct render_choice {
    render_path path = render_path::software;
    // Environment variables to set before GTK starts; they are the app's own
    // and are not passed on to programs it starts.
    std::vector<std::pair<std::string, std::string>> variables;
    std::string reason;   // one line, for QUAVRIX_RENDERER=... diagnostics
    std::string warning;  // set when QUAVRIX_RENDERER holds something unknown
};

render_choice choose_render_path(const render_facts& facts);

// True for kernel DRM drivers whose render node is a real GPU for Mesa (not
// a virtual or display-only device, where GL falls back to llvmpipe).
bool hardware_drm_driver(std::string_view driver);

// A render node (sys_drm/renderD*) of a hardware driver whose device file in
// dev_dri this process may open: without one, Mesa can only rasterize on the
// CPU.
bool gpu_render_node(const std::filesystem::path& sys_drm, const std::filesystem::path& dev_dri);

}  // namespace quavrix::shell
