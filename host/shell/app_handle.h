#pragma once
// What commands and facilities may ask of the running application.
#include "host/shell/capability.h"
#include "host/shell/managed_state.h"

#include <nlohmann/json.hpp>

#include <string>

namespace quavrix::shell {

class app_handle {
public:
    virtual ~app_handle() = default;
    virtual state_registry& states() = 0;
    virtual const capability& permissions() const = 0;
    // Any thread; delivered on the main loop to the page's listeners.
    virtual void emit(std::string event, nlohmann::json payload) = 0;
    // Main thread: ends the event loop with this status.
    virtual void quit(int status) = 0;
    // Main thread: ends the event loop, then starts the executable again.
    virtual void relaunch() = 0;

    template <class T>
    guarded<T>* state() {
        return states().get<T>();
    }
};

}  // namespace quavrix::shell
