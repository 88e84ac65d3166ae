// Local time with milliseconds, with a seam for tests to fix the clock.
#pragma once

#include <ctime>
#include <functional>

namespace platform {

struct LocalTime {
    int year, month, day, hour, minute, second, milliseconds;
};

// The current local time (the process's time zone), to the millisecond.
LocalTime get_local_time();

// Replaces the clock: `now` returns UTC wall time as seconds and milliseconds since the
// epoch. An empty function restores the system clock.
struct WallClock {
    std::time_t seconds;
    int milliseconds;
};
void set_clock(std::function<WallClock()> now);
WallClock wall_clock_now();

}  // namespace platform
