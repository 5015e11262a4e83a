#include "host/shell/render_choice.h"

#include <unistd.h>

#include <array>
#include <system_error>

namespace quavrix::shell {

namespace {

render_choice software(std::string reason, const render_facts& facts) {
    render_choice c;
    c.path = render_path::software;
    c.variables = {{"GSK_RENDERER", "cairo"}};
    // Without GL in GDK, GTK neither loads Mesa nor creates a GL context at
    // start-up only to find it is a software one.
    if (!facts.user_gdk_debug) c.variables.emplace_back("GDK_DEBUG", "gl-disable");
    // WebKit then paints into shared memory without asking GDK for GL first:
    // asked, GDK would refuse and WebKit warn about it at every start, which
    // reads as an error to anyone starting the app from a terminal.
    if (!facts.user_webkit_dmabuf) c.variables.emplace_back("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    c.reason = std::move(reason);
    return c;
}

render_choice gpu(std::string reason) {
    render_choice c;
    c.path = render_path::gpu;
    c.reason = std::move(reason);
    return c;
}

}  // namespace

bool hardware_drm_driver(std::string_view driver) {
    // Devices that have a render node but no rendering hardware behind it.
    static constexpr std::array<std::string_view, 4> virtual_only{"vgem", "vkms", "simpledrm", "evdi"};
    if (driver.empty()) return false;
    for (auto name : virtual_only) {
        if (driver == name) return false;
    }
    return true;
}

bool gpu_render_node(const std::filesystem::path& sys_drm, const std::filesystem::path& dev_dri) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(sys_drm, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("renderD")) continue;
        const auto driver = std::filesystem::read_symlink(entry.path() / "device" / "driver", ec);
        if (ec || !hardware_drm_driver(driver.filename().string())) continue;
        if (::access((dev_dri / name).c_str(), R_OK | W_OK) == 0) return true;
    }
    return false;
}

render_choice choose_render_path(const render_facts& facts) {
    std::string warning;
    if (facts.forced == "software") return software("QUAVRIX_RENDERER=software", facts);
    if (facts.forced == "gpu") return gpu("QUAVRIX_RENDERER=gpu");
    if (!facts.forced.empty() && facts.forced != "auto") {
        warning = "QUAVRIX_RENDERER=" + facts.forced +
                  " is not one of gpu, software, auto: the renderer is chosen for this machine";
    }
    render_choice c;
    if (!facts.user_gsk.empty()) {
        // The user's renderer is kept as it is; WebKit follows it.
        c = facts.user_gsk == "cairo" ? software("GSK_RENDERER=cairo", facts) : gpu("GSK_RENDERER=" + facts.user_gsk);
        c.variables.clear();
    } else if (!facts.gpu_device) {
        c = software("no GPU render node: GL would be a software rasterizer", facts);
    } else if (!facts.display_gl) {
        c = software("the display offers no direct rendering: GL would be a software rasterizer", facts);
    } else {
        c = gpu("GPU render node and direct rendering");
    }
    c.warning = std::move(warning);
    return c;
}

}  // namespace quavrix::shell
