#include "host/midi/source_order.h"

#include <algorithm>
#include <utility>

#include "host/midi/rtmidi_input.h"

namespace quavrix::midi {

namespace {

constexpr std::string_view loopback_name = "Midi Through";

// The client part of "client:port"; JACK renames a second client of the same
// name "Quavrix-01", so that counts as ours too.
bool is_own(std::string_view name) {
    const std::string_view own(client_name);
    if (!name.starts_with(own) || name.size() == own.size()) return false;
    const char next = name[own.size()];
    return next == ':' || next == '-';
}

class ordered_service final : public midi_service {
public:
    explicit ordered_service(std::unique_ptr<midi_service> inner) : m_inner(std::move(inner)) {}

    std::vector<std::optional<std::string>> sources() override {
        auto names = m_inner->sources();
        std::vector<std::optional<std::string>> ordered;
        ordered.reserve(names.size());
        for (const std::size_t index : order_sources(names)) ordered.push_back(std::move(names[index]));
        return ordered;
    }

    std::expected<opened_input, open_error> open_input(std::uint64_t index, raw_handler handler) override {
        const auto order = order_sources(m_inner->sources());
        if (index >= order.size()) return std::unexpected(open_error::out_of_range);
        return m_inner->open_input(order[index], std::move(handler));
    }

private:
    std::unique_ptr<midi_service> m_inner;
};

}  // namespace

source_rank rank_source(const std::optional<std::string>& name) {
    if (!name) return source_rank::unnamed;
    if (is_own(*name)) return source_rank::own;
    if (name->find(loopback_name) != std::string::npos) return source_rank::loopback;
    return source_rank::device;
}

std::vector<std::size_t> order_sources(const std::vector<std::optional<std::string>>& names) {
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return rank_source(names[a]) < rank_source(names[b]);
    });
    return order;
}

std::unique_ptr<midi_service> make_ordered_service(std::unique_ptr<midi_service> inner) {
    return std::make_unique<ordered_service>(std::move(inner));
}

}  // namespace quavrix::midi
