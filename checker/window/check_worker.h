// The owner of the check's worker thread: at most one check runs at a time.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace checker {

class CheckWorker {
  public:
    CheckWorker() = default;
    CheckWorker(const CheckWorker&) = delete;
    CheckWorker& operator=(const CheckWorker&) = delete;
    ~CheckWorker() { join(); }

    // Starts `routine` on a new thread. Refused (false) while a check is under way,
    // counted from this call on, so a second click before the worker has disabled the
    // buttons starts nothing; false too when no thread can be made.
    bool start_thread(std::function<void()> routine);

    // The check has handed back the window (called on the window's thread).
    void mark_idle() { busy_.store(false); }
    bool busy() const { return busy_.load(); }

    // Waits for the thread to end, then counts as idle.
    void join();

  private:
    std::atomic<bool> busy_{false};
    std::jthread thread_;
};

}  // namespace checker
