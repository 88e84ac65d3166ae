// Processing the calling thread's pending window messages.
//
// The runtime has no window of its own: by default do_events() does nothing. The window
// registers its pump at start-up; the pump decides what "pending for this thread"
// means (a thread without a window has nothing to pump).
#pragma once

#include <functional>

namespace platform {

void do_events();

// Installs the pump that do_events() calls; an empty function removes it.
void set_do_events_pump(std::function<void()> pump);

}  // namespace platform
