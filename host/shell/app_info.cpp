#include "host/shell/app_info.h"

namespace quavrix::shell {

bool app_info_facility::handle(std::string_view op, invocation& inv, app_handle&) {
    if (op == "name") return inv.respond(m_id.product_name), true;
    if (op == "version") return inv.respond(m_id.version), true;
    if (op == "identifier") return inv.respond(m_id.identifier), true;
    if (op == "shell_version") return inv.respond(std::string(shell_version)), true;
    if (op == "bundle_type") return inv.respond("folder"), true;
    return false;
}

}  // namespace quavrix::shell
