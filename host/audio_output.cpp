#include "host/audio_output.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace quavrix {

bool use_bundled_audio_output(const std::filesystem::path& bundle) {
    const auto plugins = bundle / "lib" / "gstreamer-1.0";
    std::error_code ec;
    if (bundle.empty() || !std::filesystem::is_directory(plugins, ec)) return false;
    const char* user_path = std::getenv("GST_PLUGIN_PATH");
    std::string path = plugins.string();
    if (user_path != nullptr && *user_path != '\0') path += ':' + std::string(user_path);
    setenv("GST_PLUGIN_PATH", path.c_str(), 1);
    return user_path == nullptr;
}

}  // namespace quavrix
