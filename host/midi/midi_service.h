#pragma once
// The seam between the bridge and the MIDI access layer. The bridge keeps the
// commands' contract; a service only knows how to enumerate sources and open
// one input on a fresh client. Tests drive the bridge through a scripted fake.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quavrix::midi {

// One buffer as the access layer hands it over, on the service's own
// (real-time) thread. It may hold several messages or part of a sysex.
using raw_handler = std::function<void(std::span<const std::uint8_t>)>;

// An open input: its own client plus one port connected to one source.
// Destroying it disposes the port, then the client; once the destructor has
// returned the handler is never called again.
class midi_input {
public:
    virtual ~midi_input() = default;
};

enum class open_error {
    unavailable,      // no client could be created
    out_of_range,     // index >= number of sources at the time of the call
    port_creation,
    port_connection,
};

struct opened_input {
    std::string name;  // display name; "" when it cannot be read
    std::unique_ptr<midi_input> input;
};

class midi_service {
public:
    virtual ~midi_service() = default;
    // The sources in enumeration order, nullopt where a name cannot be read.
    // Empty when the MIDI service cannot be reached. Called every second
    // on the main thread, so it must stay cheap.
    virtual std::vector<std::optional<std::string>> sources() = 0;
    // Opens a fresh client and an input port on source `index`. Every failure
    // leaves nothing behind.
    virtual std::expected<opened_input, open_error> open_input(std::uint64_t index,
                                                               raw_handler handler) = 0;
};

}  // namespace quavrix::midi
