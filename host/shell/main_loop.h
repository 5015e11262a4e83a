#pragma once
// Hand work to the GTK main loop from any thread. On the main thread while
// the loop runs the job runs at once; otherwise it waits for the loop, and
// after the loop has ended it never runs.
#include <functional>

namespace quavrix::shell {

void post_to_main(std::function<void()> job);

// Like post_to_main, but always from a later main-loop iteration, also when
// called on the main thread: the job never runs inside its caller.
void defer_to_main(std::function<void()> job);

}  // namespace quavrix::shell
