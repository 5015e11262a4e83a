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
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)),
                               delete_job);
}

void defer_to_main(std::function<void()> job) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)), delete_job);
}

}  // namespace quavrix::shell
