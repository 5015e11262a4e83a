#pragma once
// Runs one job on a fresh thread with an exact stack size and waits for it.
// The application context is one very large value built in one function; the
// main thread's default stack is not a place to build it.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace quavrix::shell {

inline constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

enum class big_stack_error { thread_create, job_failed };

struct big_stack_failure {
    big_stack_error kind;
    std::string detail;  // the system error for thread_create
};

// The job runs to completion before this returns; an exception escaping it
// is caught on that thread and reported as job_failed.
std::expected<void, big_stack_failure> run_on_big_stack(const std::function<void()>& job,
                                                        std::size_t stack_size = context_stack_size);

// The stack size of the calling thread as pthread reports it (for tests).
std::size_t current_thread_stack_size();

}  // namespace quavrix::shell
