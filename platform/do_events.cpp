#include "platform/do_events.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// The pump is swapped under the mutex and called outside it, so a pump may replace itself
// and a slow pump never blocks another thread installing one. The flag keeps the common
// case (no window, no pump) free of any locking: extraction calls this thousands of times.
std::mutex pump_mutex;
std::shared_ptr<const std::function<void()>> installed_pump;
std::atomic<bool> has_pump{false};

}  // namespace

void do_events() {
    if (!has_pump.load(std::memory_order_acquire)) {
        return;
    }
    std::shared_ptr<const std::function<void()>> pump;
    {
        std::lock_guard<std::mutex> lock(pump_mutex);
        pump = installed_pump;
    }
    if (pump && *pump) {
        (*pump)();
    }
}

void set_do_events_pump(std::function<void()> pump) {
    std::shared_ptr<const std::function<void()>> replacement;
    if (pump) {
        replacement = std::make_shared<const std::function<void()>>(std::move(pump));
    }
    std::lock_guard<std::mutex> lock(pump_mutex);
    installed_pump = std::move(replacement);
    has_pump.store(installed_pump != nullptr, std::memory_order_release);
}

}  // namespace platform
