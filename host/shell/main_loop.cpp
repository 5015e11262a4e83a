#include "host/shell/main_loop.h"

#include <glib.h>

namespace quavrix::shell {

namespace {

gboolean run_job(gpointer data) {
    try {
        (*static_cast<std::function<void()>*>(data))();
    } catch (...) {
        g_warning("a job on the main loop failed");
    }
    return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> job) {
    // Only the running loop's own thread may run the job at once. Once the
    // loop has ended nobody owns the context, and g_main_context_invoke would
    // then run the job on whichever worker asked: WebKit off the main thread.
    if (g_main_context_is_owner(g_main_context_default())) {
        auto* owned = new std::function<void()>(std::move(job));
        run_job(owned);
        delete_job(owned);
        return;
    }
    defer_to_main(std::move(job));
}

void defer_to_main(std::function<void()> job) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)), delete_job);
}

}  // namespace quavrix::shell
