#include "host/update/bundle_path.h"

namespace quavrix::update {

namespace fs = std::filesystem;

bool holds_our_bundle(const fs::path& bundle) noexcept {
    try {
        // "/", "//" and "/." all name the root folder.
        if (!bundle.is_absolute() || bundle.lexically_normal().relative_path().empty()) return false;
        std::error_code ec;
        for (std::string_view member : {bundle_executable, bundle_desktop_entry})
            if (!fs::is_regular_file(fs::status(bundle / member, ec))) return false;
        return true;
    } catch (...) {
        // Only allocation can fail here; a folder we cannot judge is not ours.
        return false;
    }
}

}  // namespace quavrix::update
