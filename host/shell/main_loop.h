#pragma once
// Hand work to the GTK main loop from any thread. On the main thread (while
// the loop owns its context) the job runs at once.
#include <functional>

namespace quavrix::shell {

void post_to_main(std::function<void()> job);

}  // namespace quavrix::shell
