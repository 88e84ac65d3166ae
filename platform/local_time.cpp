#include "platform/local_time.h"

#include <chrono>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// The clock can be replaced by a test while another thread reads it.
std::mutex clock_mutex;
std::function<WallClock()>& clock_override() {
    static std::function<WallClock()> now;
    return now;
}

WallClock system_wall_clock() {
    using namespace std::chrono;
    const auto since_epoch = system_clock::now().time_since_epoch();
    const auto whole = floor<seconds>(since_epoch);
    return {static_cast<std::time_t>(whole.count()),
            static_cast<int>(duration_cast<milliseconds>(since_epoch - whole).count())};
}

}  // namespace

void set_clock(std::function<WallClock()> now) {
    std::lock_guard lock(clock_mutex);
    clock_override() = std::move(now);
}

WallClock wall_clock_now() {
    std::function<WallClock()> now;
    {
        std::lock_guard lock(clock_mutex);
        now = clock_override();
    }
    if (!now) {
        return system_wall_clock();
    }
    WallClock reading = now();
    // Carry milliseconds outside 0..999 into the seconds.
    std::time_t carry = reading.milliseconds / 1000;
    if (reading.milliseconds % 1000 < 0) {
        --carry;
    }
    reading.seconds += carry;
    reading.milliseconds -= static_cast<int>(carry * 1000);
    return reading;
}

LocalTime get_local_time() {
    const WallClock now = wall_clock_now();
    std::tm fields{};
    // A time localtime_r cannot represent (only a replaced clock gives one) reads as the
    // epoch rather than as garbage.
    if (localtime_r(&now.seconds, &fields) == nullptr) {
        const std::time_t epoch = 0;
        localtime_r(&epoch, &fields);
    }
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,  fields.tm_hour,
            fields.tm_min,         fields.tm_sec,     now.milliseconds};
}

}  // namespace platform
