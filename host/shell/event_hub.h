#pragma once
// Page listeners of host events, and the one script form in which an event
// reaches them. Main thread only; emission from other threads is marshalled
// onto the main loop before it gets here.
#include "host/shell/facility.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace quavrix::shell {

class event_hub {
public:
    std::uint64_t listen(const std::string& event);
    void unlisten(std::uint64_t id);
    bool has_listeners(const std::string& event) const;
    // A new document starts with no listeners.
    void clear() { m_listeners.clear(); }

private:
    std::uint64_t m_next = 1;
    std::map<std::uint64_t, std::string> m_listeners;
};

struct host_event {
    std::string event;
    nlohmann::json payload;
};

// "window.__quavrixHostDeliverAll([<json>, …]);": several events in one
// script, each still handed to each listener on its own, in this order. The
// events and payloads are pure-ASCII JSON: no page- or network-supplied text
// is ever code.
std::string delivery_script(std::span<const host_event> events);

// Events from any thread on their way to the main loop, in order. A producer
// never waits on the loop: it appends under a short lock and schedules one
// main-loop job only when the queue goes from empty to non-empty; that job
// takes everything pending at once. A burst of MIDI thus costs one wakeup and
// one script run, not one per message, and cannot starve input handling.
// Beyond `limit` pending events new ones are dropped (an emission failure,
// which callers ignore); the limit is seconds of a flooding keyboard.
class event_queue : public std::enable_shared_from_this<event_queue> {
public:
    using drain_fn = std::function<void(std::span<const host_event>)>;
    // `schedule` runs a job on the main loop in a later iteration, never
    // inside its caller (defer_to_main in the application).
    using schedule_fn = std::function<void(std::function<void()>)>;
    static std::shared_ptr<event_queue> create(std::size_t limit, drain_fn drain, schedule_fn schedule);

    // Any thread. False when the event was dropped.
    bool push(std::string event, nlohmann::json payload);

private:
    event_queue(std::size_t limit, drain_fn drain, schedule_fn schedule)
        : m_limit(limit), m_drain(std::move(drain)), m_schedule(std::move(schedule)) {}
    void drain();

    const std::size_t m_limit;
    const drain_fn m_drain;
    const schedule_fn m_schedule;
    std::mutex m_lock;
    std::vector<host_event> m_pending;  // guarded by m_lock
    std::vector<host_event> m_taken;    // main loop only; keeps its capacity for the next swap
};

// The core "event" facility: listen, unlisten, emit, emit_to.
class event_facility final : public facility {
public:
    explicit event_facility(event_hub& hub) : m_hub(hub) {}
    std::string_view name() const override { return "event"; }
    bool handle(std::string_view op, invocation& inv, app_handle& app) override;

private:
    event_hub& m_hub;
};

}  // namespace quavrix::shell
