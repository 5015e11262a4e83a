#pragma once
// One page call as the shell hands it to a facility or the host's handler.
#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <string>

namespace quavrix::shell {

// Success resolves the page's promise with the JSON value; an error rejects
// it with the plain string.
using reply = std::expected<nlohmann::json, std::string>;

// Settles the page's promise. Callable once, from any thread: the shell
// marshals it onto the main loop before it touches the web view.
using responder = std::function<void(reply)>;

struct invocation {
    std::string cmd;
    nlohmann::json args = nlohmann::json::object();
    std::string window;  // label of the calling window, "main"
    std::string origin;  // origin of the calling page, "quavrix://localhost"
    responder respond;
};

}  // namespace quavrix::shell
