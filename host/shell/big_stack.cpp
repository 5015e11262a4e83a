#include "host/shell/big_stack.h"

#include <pthread.h>

#include <cstring>

namespace quavrix::shell {

namespace {

struct job_state {
    const std::function<void()>* job;
    bool failed = false;
    std::string what;
};

void* trampoline(void* arg) {
    auto* state = static_cast<job_state*>(arg);
    try {
        (*state->job)();
    } catch (const std::exception& e) {
        state->failed = true;
        state->what = e.what();
    } catch (...) {
        state->failed = true;
    }
    return nullptr;
}

}  // namespace

std::expected<void, big_stack_failure> run_on_big_stack(const std::function<void()>& job, std::size_t stack_size) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) {
        return std::unexpected(big_stack_failure{big_stack_error::thread_create, std::strerror(rc)});
    }
    job_state state{&job, false, {}};
    pthread_t thread;
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    if (rc == 0) rc = pthread_create(&thread, &attr, trampoline, &state);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(big_stack_failure{big_stack_error::thread_create, std::strerror(rc)});
    pthread_join(thread, nullptr);
    if (state.failed) return std::unexpected(big_stack_failure{big_stack_error::job_failed, state.what});
    return {};
}

std::size_t current_thread_stack_size() {
    pthread_attr_t attr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
}

}  // namespace quavrix::shell
