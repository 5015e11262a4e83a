// The queue between any thread and the main loop: per-producer order kept
// under contention, one scheduled job per burst, nothing delivered twice, and
// the excess beyond the limit dropped rather than queued without bound.
#include "host/shell/event_hub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using quavrix::shell::event_queue;
using quavrix::shell::host_event;

// Stands in for the main loop: jobs run one at a time on the test thread.
struct fake_loop {
    // Guards jobs only; scheduled is atomic on its own because producer threads reach schedule
    // through push while the test thread reads the count.
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::function<void()>> jobs;
    std::atomic<int> scheduled{0};

    void schedule(std::function<void()> job) {
        {
            std::lock_guard guard(lock);
            jobs.push_back(std::move(job));
        }
        ++scheduled;
        ready.notify_one();
    }
    // The job runs after the lock is released, so a job that calls schedule again does not block
    // on the non-recursive mutex it would otherwise still hold.
    bool run_one() {
        std::function<void()> job;
        {
            std::lock_guard guard(lock);
            if (jobs.empty()) return false;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
        return true;
    }
};

struct recorder {
    fake_loop loop;
    std::vector<std::vector<host_event>> bursts;
    // The callbacks capture this, so a recorder must stay where it was built; a copy or move would
    // leave them writing into the old object.
    std::shared_ptr<event_queue> queue;

    explicit recorder(std::size_t limit) {
        queue = event_queue::create(
            limit, [this](std::span<const host_event> events) { bursts.emplace_back(events.begin(), events.end()); },
            [this](std::function<void()> job) { loop.schedule(std::move(job)); });
    }
};

TEST(EventQueue, BurstIsOneJobInOrder) {
    recorder r(1000);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(r.queue->push("midi-message", i));
    // Five pushes before any job runs share one scheduled job.
    EXPECT_EQ(r.loop.scheduled, 1);
    while (r.loop.run_one()) {}
    ASSERT_EQ(r.bursts.size(), 1u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.bursts[0][i].payload, i);
    // Empty again: the next event schedules a fresh job.
    r.queue->push("midi-message", 5);
    EXPECT_EQ(r.loop.scheduled, 2);
}

TEST(EventQueue, BeyondTheLimitIsDropped) {
    recorder r(3);
    int accepted = 0;
    // With limit 3, events 0, 1 and 2 are accepted and 3 and 4 are refused.
    for (int i = 0; i < 5; ++i) accepted += r.queue->push("e", i) ? 1 : 0;
    EXPECT_EQ(accepted, 3);
    while (r.loop.run_one()) {}
    // Once the loop has drained the queue, a push is accepted again.
    EXPECT_TRUE(r.queue->push("e", 9));
}

TEST(EventQueue, ConcurrentProducersKeepTheirOrderAndLoseNothing) {
    constexpr int producers = 3, each = 20000;
    // A limit of 2^20 (1,048,576) is far above the 60,000 events pushed, so nothing should be
    // dropped.
    recorder r(std::size_t{1} << 20);
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < each; ++i) r.queue->push("e", nlohmann::json::array({p, i}));
            ++done;
        });
    }
    while (done < producers) r.loop.run_one();
    for (auto& t : threads) t.join();
    // Picks up jobs scheduled between the last drain and the join.
    while (r.loop.run_one()) {}

    std::vector<int> next(producers, 0);
    std::size_t total = 0;
    for (const auto& burst : r.bursts) {
        for (const auto& e : burst) {
            const int p = e.payload[0], i = e.payload[1];
            // Per-producer index: a gap, duplicate or reorder stops the test at the first
            // mismatch.
            ASSERT_EQ(i, next[p]) << "producer " << p;
            ++next[p];
            ++total;
        }
    }
    EXPECT_EQ(total, std::size_t{producers} * each);
    // Each job delivers at most one burst, so bursts can be fewer than scheduled jobs but never
    // more.
    EXPECT_LE(r.bursts.size(), static_cast<std::size_t>(r.loop.scheduled.load()));
}

TEST(EventQueue, BatchScriptNamesEveryEventInOrder) {
    const std::vector<host_event> events{{"midi-message", {144, 60, 100}}, {"midi-message", {128, 60, 0}}};
    EXPECT_EQ(quavrix::shell::delivery_script(events),
              R"(window.__quavrixHostDeliverAll([{"event":"midi-message","payload":[144,60,100]},)"
              R"({"event":"midi-message","payload":[128,60,0]}]);)");
}

}  // namespace
