#include "host/midi/system_service.h"

#include <unistd.h>

#include "host/midi/source_order.h"

namespace quavrix::midi {

std::unique_ptr<midi_service> make_system_service() {
    // RtMidi never falls back from ALSA to JACK by itself, and opening ALSA
    // without the sequencer device prints an error on every attempt.
    if (::access("/dev/snd/seq", R_OK | W_OK) == 0) return make_ordered_service(make_alsa_service());
    return make_ordered_service(make_jack_service());
}

}  // namespace quavrix::midi
