// The renderer chosen per machine: the switch, the user's GSK_RENDERER, and
// the machine's GPU and display; and the render-node scan over a fake
// /sys/class/drm and /dev/dri.
#include "host/shell/render_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace quavrix::shell {
namespace {

using vars = std::vector<std::pair<std::string, std::string>>;
// What the software path sets when the user has set none of these variables.
const vars software_vars{{"GSK_RENDERER", "cairo"}, {"GDK_DEBUG", "gl-disable"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};

// Only the machine's facts; the switch and the user's GSK_RENDERER stay at their defaults.
render_facts machine(bool gpu_device, bool display_gl) {
    return {.gpu_device = gpu_device, .display_gl = display_gl};
}
// An empty switch or renderer acts as unset, as the rows passing "" show.
render_facts with(render_facts f, std::string forced, std::string gsk = "") {
    f.forced = std::move(forced);
    f.user_gsk = std::move(gsk);
    return f;
}

// Precedence as the rows trace it: a known switch decides first, then the user's GSK_RENDERER,
// then the machine, which gets the GPU path only with both a render node and direct GL on its
// display. When the user chose the renderer nothing is set, and a variable the user already set is
// left out of the list.
TEST(render_choice, follows_switch_then_user_then_machine) {
    struct row {
        const char* what;
        render_facts facts;
        render_path path;
        vars variables;
        bool warns = false;
    };
    const render_facts gpu_machine = machine(true, true), no_gpu = machine(false, false);
    // Copies of the no-GPU machine where the user has set GDK_DEBUG or the DMA-BUF variable
    // themselves.
    render_facts user_debug = no_gpu, user_dmabuf = no_gpu;
    user_debug.user_gdk_debug = true;
    user_dmabuf.user_webkit_dmabuf = true;
    const row rows[] = {
        {"GPU and direct rendering", gpu_machine, render_path::gpu, {}},
        {"no render node (llvmpipe)", no_gpu, render_path::software, software_vars},
        {"GPU but Xvfb or a forwarded display", machine(true, false), render_path::software, software_vars},
        {"auto is the machine's choice", with(gpu_machine, "auto"), render_path::gpu, {}},
        {"forced software on a GPU machine", with(gpu_machine, "software"), render_path::software, software_vars},
        {"forced software beats the user's renderer", with(gpu_machine, "software", "gl"), render_path::software,
         software_vars},
        {"forced GPU without a GPU", with(no_gpu, "gpu"), render_path::gpu, {}},
        {"user's GL renderer wins without a GPU", with(no_gpu, "", "gl"), render_path::gpu, {}},
        {"user's cairo renderer wins with a GPU", with(gpu_machine, "", "cairo"), render_path::software, {}},
        {"user's GDK_DEBUG stays theirs", user_debug, render_path::software,
         {{"GSK_RENDERER", "cairo"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}},
        {"user's DMA-BUF setting stays theirs", user_dmabuf, render_path::software,
         {{"GSK_RENDERER", "cairo"}, {"GDK_DEBUG", "gl-disable"}}},
        {"unknown switch: warned, machine decides", with(no_gpu, "fast"), render_path::software, software_vars, true},
    };
    for (const auto& r : rows) {
        const render_choice c = choose_render_path(r.facts);
        EXPECT_EQ(c.path, r.path) << r.what;
        EXPECT_EQ(c.variables, r.variables) << r.what;
        // Only the unknown switch warns, yet every choice gives a reason.
        EXPECT_EQ(!c.warning.empty(), r.warns) << r.what << ": " << c.warning;
        EXPECT_FALSE(c.reason.empty()) << r.what;
    }
}

// Builds a fake drm tree under sys and a dev folder in a fresh temporary root for gpu_render_node,
// removed after each test.
class render_nodes : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quavrix-drm-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        std::filesystem::create_directories(root / "sys" / "drivers");
        std::filesystem::create_directories(root / "dev");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // A node under sys/ whose device is bound to driver; with_device makes
    // its device file under dev/ too.
    void node(const std::string& name, const std::string& driver, bool with_device) {
        std::filesystem::create_directories(root / "sys" / "drivers" / driver);
        std::filesystem::create_directories(root / "sys" / "drm" / name / "device");
        // As in sysfs, the device's driver link points at the driver's directory, so the driver's
        // name is the last part of the link target.
        std::filesystem::create_directory_symlink(root / "sys" / "drivers" / driver,
                                                  root / "sys" / "drm" / name / "device" / "driver");
        if (with_device) std::ofstream(root / "dev" / name).put('\0');
    }
    bool found() const { return gpu_render_node(root / "sys" / "drm", root / "dev"); }
    std::filesystem::path root;
};

// With no drm folder at all the scan finds nothing and does not fail.
TEST_F(render_nodes, none_at_all) { EXPECT_FALSE(found()); }

TEST_F(render_nodes, display_only_and_virtual_devices_are_not_gpus) {
    // All three have their device file, so each is turned down by its name or its driver alone.
    node("card0", "i915", true);         // a display node, not a render node
    node("renderD128", "vgem", true);    // virtual GEM: no rendering hardware
    node("renderD129", "simpledrm", true);
    EXPECT_FALSE(found());
}

TEST_F(render_nodes, a_hardware_node_counts_only_when_its_device_is_there) {
    node("renderD128", "amdgpu", false);
    EXPECT_FALSE(found());
    // renderD128 is still there without its device file; the i915 node with one is what makes the
    // scan succeed.
    node("renderD129", "i915", true);
    EXPECT_TRUE(found());
}

}  // namespace
}  // namespace quavrix::shell
