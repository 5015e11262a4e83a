#pragma once
// The order in which sources are offered. The page connects to the first
// source unless the user chose another, so a real keyboard must come first:
// on ALSA the kernel's "Midi Through" (client 14) is listed before every USB
// device (client 20 and up), and it never goes away.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/midi/midi_service.h"

namespace quavrix::midi {

enum class source_rank {
    device,     // a keyboard or any other sender
    loopback,   // "Midi Through": only echoes what others send to it
    own,        // a port of a Quavrix client (this or another instance)
    unnamed,    // no readable name: it cannot be shown or chosen
};

// By the name as RtMidi gives it: ALSA "Client:Port 14:0", JACK "client:port"
// (PipeWire and a2jmidid put the ALSA names in the JACK port name).
source_rank rank_source(const std::optional<std::string>& name);

// Indices into `names`, devices first, then loopbacks, our own ports and
// unnamed sources; each group keeps the service's order.
std::vector<std::size_t> order_sources(const std::vector<std::optional<std::string>>& names);

// Offers the sources of `inner` in that order: sources() is reordered and
// open_input's index counts in the new order. Unnamed sources last means the
// page's list positions are the indices that connect_midi takes.
std::unique_ptr<midi_service> make_ordered_service(std::unique_ptr<midi_service> inner);

}  // namespace quavrix::midi
