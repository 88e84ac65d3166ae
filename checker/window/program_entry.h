// Start-up: the platform, the empty start-up routine, the window, its message loop.
#pragma once

namespace checker {

// Runs the program and returns its exit code.
int program_entry(int argc, char** argv);

int startup_subprogram();
void startup_body();

// Lets platform::do_events() process the window's pending events, on the window's
// thread only (the calling thread); on any other thread it does nothing. Removed again
// when the guard goes.
class EventPumpGuard {
  public:
    EventPumpGuard();
    ~EventPumpGuard();
    EventPumpGuard(const EventPumpGuard&) = delete;
    EventPumpGuard& operator=(const EventPumpGuard&) = delete;
};

}  // namespace checker
