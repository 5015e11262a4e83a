#pragma once
// Test seam: an updater whose install uses the given temporary folder,
// privilege launcher and rename, and whose transfers count as stalled after
// the given (shorter) times. Production code calls updater::create.
#include "host/update/http.h"
#include "host/update/install.h"
#include "host/update/updater.h"

namespace quavrix::update {

std::expected<std::unique_ptr<updater>, std::string> create_with_hooks(updater_config config, install_hooks hooks,
                                                                       transfer_limits limits = {});

}  // namespace quavrix::update
