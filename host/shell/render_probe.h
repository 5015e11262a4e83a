#pragma once
// Gathers the facts choose_render_path() decides on (render_choice.h) and
// applies the choice before GTK starts.
#include "host/shell/render_choice.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quavrix::shell {

// Reads QUAVRIX_RENDERER and GSK_RENDERER, and only when they leave the
// choice open, the render nodes under sys_drm/dev_dri and the display.
render_facts probe_render_facts(const std::filesystem::path& sys_drm = "/sys/class/drm",
                                const std::filesystem::path& dev_dri = "/dev/dri");

}  // namespace quavrix::shell
