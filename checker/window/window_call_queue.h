// Runs operations that the check's worker hands in on the window's thread, one at a
// time and in the order they were handed in.
//
// A write can be posted without waiting for it; a read waits for its result, and so for
// everything posted before it. A waiting worker can be released: once stop() has been
// called, every pending and later operation is dropped and every call returns at once,
// so the window can wait for the worker to end without both waiting on each other.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include <QObject>

namespace checker {

class WindowCallQueue : public QObject {
    Q_OBJECT
  public:
    explicit WindowCallQueue(QObject* parent);

    // Queues `op` to run on this object's thread and returns at once: false when
    // stopped. `op` must own what it uses: its caller may be gone when it runs. Waits only while
    // many operations are still pending, so a fast worker cannot flood the window. From this
    // object's thread it runs `op` directly.
    bool post(std::function<void()> op);

    // Runs `op` on this object's thread after everything posted before, and returns
    // its result; nothing (or false for an operation without result) once stopped.
    template <class Op>
    auto call(Op&& op) {
        using Result = std::invoke_result_t<Op&>;
        if constexpr (std::is_void_v<Result>) {
            return submit([&op] { op(); });
        } else {
            std::optional<Result> result;
            if (!submit([&op, &result] { result.emplace(op()); })) {
                return std::optional<Result>();
            }
            return result;
        }
    }

    // On this object's thread only: drop what is pending, refuse every operation from
    // now on and release the waiting caller. No operation runs after stop() returned.
    void stop();
    // On this object's thread only, when no caller is left: take operations again.
    void restart();
    bool stopped() const;
    // For tests: how many callers wait inside post() or call() right now.
    std::size_t waiting_callers() const;

  private:
    struct Job {
        std::function<void()> run;
        bool done = false;
    };

    // Queues `job`; then waits until it has run (true) or the queue stopped (false)
    // when `wait_done`, else only until the queue has room.
    bool enqueue(const std::shared_ptr<Job>& job, bool wait_done);
    // Runs `run` and waits for it. `run` may refer to the caller's stack: the caller
    // stays blocked until it is done or dropped, and it is never dropped while it runs.
    bool submit(std::function<void()> run);
    Q_INVOKABLE void drain();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Job>> jobs_;
    bool drain_posted_ = false;
    bool stopped_ = false;
    std::size_t waiting_ = 0;
};

}  // namespace checker
