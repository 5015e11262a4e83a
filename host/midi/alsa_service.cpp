// MIDI over the ALSA sequencer, entirely through RtMidi. Sources are the
// readable sequencer ports in RtMidi's order, named as RtMidi names them.
#include <mutex>
#include <string_view>

#include "host/midi/rtmidi_input.h"
#include "host/midi/system_service.h"

namespace quavrix::midi {

namespace {

std::optional<std::string> source_name(rtmidi_input& client, unsigned int index) {
    std::string name = client.in().getPortName(index);
    if (client.take_error() || name.empty()) return std::nullopt;
    return name;
}

// RtMidi's ALSA openPort reports every failure through one channel; the
// subscription step (and a source that vanished since it was counted) is
// the connecting part, everything else belongs to creating the port.
open_error classify_open_failure(const rtmidi_error& error) {
    if (error.type == RtMidiError::INVALID_PARAMETER || error.type == RtMidiError::NO_DEVICES_FOUND ||
        std::string_view(error.text).find("connection") != std::string_view::npos)
        return open_error::port_connection;
    return open_error::port_creation;
}

class alsa_service final : public midi_service {
public:
    std::vector<std::optional<std::string>> sources() override {
        std::lock_guard lock(m_mutex);
        if (!m_lister) m_lister = rtmidi_input::open(RtMidi::LINUX_ALSA);
        if (!m_lister) return {};
        std::vector<std::optional<std::string>> names;
        const unsigned int count = m_lister->in().getPortCount();
        for (unsigned int i = 0; i < count; ++i) names.push_back(source_name(*m_lister, i));
        return names;
    }

    std::expected<opened_input, open_error> open_input(std::uint64_t index,
                                                       raw_handler handler) override {
        auto input = rtmidi_input::open(RtMidi::LINUX_ALSA);
        if (!input) return std::unexpected(open_error::unavailable);
        const unsigned int count = input->in().getPortCount();
        if (index >= count) return std::unexpected(open_error::out_of_range);
        const auto port = static_cast<unsigned int>(index);
        std::string name = source_name(*input, port).value_or("");

        input->listen(std::move(handler));
        input->in().openPort(port, port_name);
        if (auto error = input->take_error()) return std::unexpected(classify_open_failure(*error));
        return opened_input{std::move(name), std::move(input)};
    }

private:
    // Kept open between polls like the JACK one, so both services cost the
    // same per poll.
    std::mutex m_mutex;
    std::unique_ptr<rtmidi_input> m_lister;
};

}  // namespace

std::unique_ptr<midi_service> make_alsa_service() { return std::make_unique<alsa_service>(); }

}  // namespace quavrix::midi
