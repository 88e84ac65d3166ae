#include "checker/window/check_worker.h"

#include <system_error>
#include <utility>

namespace checker {

bool CheckWorker::start_thread(std::function<void()> routine) {
    if (busy_.exchange(true)) {
        return false;
    }
    // The last check has marked itself idle and is at most returning from its routine.
    if (thread_.joinable()) {
        thread_.join();
    }
    try {
        thread_ = std::jthread(std::move(routine));
    } catch (const std::system_error&) {
        busy_.store(false);
        return false;
    }
    return true;
}

void CheckWorker::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
    busy_.store(false);
}

}  // namespace checker
