#include "host/audio_output.h"

#include <cstdlib>
#include <system_error>

namespace quavrix {

std::string plugin_search_path(const std::filesystem::path& plugins, const char* user_path) {
    std::string path = plugins.string();
    if (user_path != nullptr && *user_path != '\0') path += ':' + std::string(user_path);
    return path;
}

bool use_bundled_audio_output(const std::filesystem::path& bundle) {
    const auto plugins = bundle / "lib" / "gstreamer-1.0";
    std::error_code ec;
    if (bundle.empty() || !std::filesystem::is_directory(plugins, ec)) return false;
    const char* user_path = std::getenv("GST_PLUGIN_PATH");
    const bool ours_alone = user_path == nullptr;
    setenv("GST_PLUGIN_PATH", plugin_search_path(plugins, user_path).c_str(), 1);
    return ours_alone;
}

}  // namespace quavrix
