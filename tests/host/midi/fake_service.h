#pragma once
// A scripted midi_service: the test sets the sources and the next failure,
// and plays buffers into whichever inputs are open, as a MIDI thread would.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/midi/midi_service.h"

namespace quavrix::midi::testing {

struct fake_script {
    std::mutex mutex;
    std::vector<std::optional<std::string>> sources;
    std::optional<open_error> next_failure;
    std::multimap<std::uint64_t, raw_handler*> open;  // source index -> handler of an open input
    int created = 0;                                  // inputs ever created

    std::size_t open_count() {
        std::lock_guard lock(mutex);
        return open.size();
    }
    std::size_t open_on(std::uint64_t source) {
        std::lock_guard lock(mutex);
        return open.count(source);
    }
    // Delivers one buffer to every input open on `source`; like a real
    // service, an input's destructor waits for a delivery in progress.
    void play(std::uint64_t source, std::vector<std::uint8_t> buffer) {
        std::lock_guard lock(mutex);
        auto [first, last] = open.equal_range(source);
        for (auto it = first; it != last; ++it) (*it->second)(buffer);
    }
};

class fake_input final : public midi_input {
public:
    fake_input(std::shared_ptr<fake_script> script, std::uint64_t source, raw_handler handler)
        : m_script(std::move(script)), m_handler(std::move(handler)) {
        m_script->open.emplace(source, &m_handler);
    }
    ~fake_input() override {
        std::lock_guard lock(m_script->mutex);
        for (auto it = m_script->open.begin(); it != m_script->open.end(); ++it)
            if (it->second == &m_handler) {
                m_script->open.erase(it);
                break;
            }
    }

private:
    std::shared_ptr<fake_script> m_script;
    raw_handler m_handler;
};

class fake_service final : public midi_service {
public:
    explicit fake_service(std::shared_ptr<fake_script> script) : m_script(std::move(script)) {}

    std::vector<std::optional<std::string>> sources() override {
        std::lock_guard lock(m_script->mutex);
        return m_script->sources;
    }

    std::expected<opened_input, open_error> open_input(std::uint64_t index, raw_handler handler) override {
        std::lock_guard lock(m_script->mutex);
        if (auto failure = std::exchange(m_script->next_failure, std::nullopt))
            return std::unexpected(*failure);
        if (index >= m_script->sources.size()) return std::unexpected(open_error::out_of_range);
        ++m_script->created;
        return opened_input{m_script->sources[index].value_or(""),
                            std::make_unique<fake_input>(m_script, index, std::move(handler))};
    }

private:
    std::shared_ptr<fake_script> m_script;
};

}  // namespace quavrix::midi::testing
