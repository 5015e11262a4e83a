#include "host/midi/rtmidi_input.h"

#include <span>
#include <utility>

namespace quavrix::midi {

std::unique_ptr<rtmidi_input> rtmidi_input::open(RtMidi::Api api) {
    std::unique_ptr<rtmidi_input> self(new rtmidi_input());
    try {
        self->m_in = std::make_unique<RtMidiIn>(api, client_name);
    } catch (...) {
        return nullptr;
    }
    self->m_in->setErrorCallback(&rtmidi_input::on_error, self.get());
    // JACK's backend only warns when its client cannot be opened; asking for
    // the port count retries the open and reports through our callback.
    self->m_in->getPortCount();
    if (self->take_error()) return nullptr;
    return self;
}

rtmidi_input::~rtmidi_input() {
    if (!m_in) return;
    try {
        m_in->closePort();
    } catch (...) {
    }
    m_in.reset();
}

std::optional<rtmidi_error> rtmidi_input::take_error() { return std::exchange(m_error, std::nullopt); }

void rtmidi_input::listen(raw_handler handler) {
    m_handler = std::move(handler);
    m_in->ignoreTypes(false, false, false);
    m_in->setCallback(&rtmidi_input::on_message, this);
}

void rtmidi_input::on_error(RtMidiError::Type type, const std::string& text, void* self) {
    auto& input = *static_cast<rtmidi_input*>(self);
    if (type == RtMidiError::DEBUG_WARNING || input.m_error) return;
    input.m_error = rtmidi_error{type, text};
}

void rtmidi_input::on_message(double, std::vector<unsigned char>* message, void* self) {
    auto& input = *static_cast<rtmidi_input*>(self);
    if (!message || message->empty()) return;
    input.m_handler(std::span<const std::uint8_t>(message->data(), message->size()));
}

}  // namespace quavrix::midi
