// Runs operations that the check's worker hands in on the window's thread, one at a
// time and in order, while the worker waits for each.
//
// Unlike a blocking queued call, a waiting worker can be released: once stop() has been
// called, every pending and later call returns at once without running, so the window
// can wait for the worker to end without both waiting on each other.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>

#include <QObject>

namespace checker {

class WindowCallQueue : public QObject {
    Q_OBJECT
  public:
    explicit WindowCallQueue(QObject* parent);

    // Runs `op` on this object's thread and returns its result; nothing (or false for
    // an operation without result) once stopped. From this object's thread it runs
    // `op` directly.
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

    // On this object's thread only: refuse every call from now on and release the
    // waiting caller. Operations never run after stop() has returned.
    void stop();
    // On this object's thread only, when no caller is waiting: take calls again.
    void restart();
    bool stopped() const;

  private:
    struct Job {
        std::function<void()> run;
        bool done = false;
    };

    // Waits until `run` has run on this object's thread (true) or the queue stopped.
    bool submit(std::function<void()> run);
    Q_INVOKABLE void drain();

    mutable std::mutex mutex_;
    std::condition_variable finished_;
    // The jobs live on their callers' stacks; a caller stays blocked until its job is
    // done or the queue has stopped, and neither can happen while the job runs.
    std::deque<Job*> jobs_;
    bool stopped_ = false;
};

}  // namespace checker
