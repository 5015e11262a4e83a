#pragma once
// The real MIDI services over RtMidi.
#include <memory>

#include "host/midi/midi_service.h"

namespace quavrix::midi {

// The ALSA sequencer when /dev/snd/seq exists, otherwise JACK (which answers
// as unavailable while no JACK server runs, and picks one up once it does),
// with real devices offered first (source_order.h).
std::unique_ptr<midi_service> make_system_service();
std::unique_ptr<midi_service> make_alsa_service();
std::unique_ptr<midi_service> make_jack_service();

}  // namespace quavrix::midi
