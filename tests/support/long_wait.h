// How long a test waits for something that should happen soon: long enough for a loaded
// machine under the sanitizers, well short of "never" and of ctest's 300 s. A wait that
// runs out fails its test with a message instead of hanging the program.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

constexpr std::chrono::milliseconds kLongWait{60000};

// Polls `condition` every millisecond; false if it still does not hold after `limit`.
template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit = kLongWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace test_support
