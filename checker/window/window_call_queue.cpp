#include "checker/window/window_call_queue.h"

#include <utility>

#include <QElapsedTimer>
#include <QThread>

namespace checker {

namespace {

// Posted operations that may wait at a time before the worker waits for room.
constexpr std::size_t kMaxPending = 64;
// How long one turn of the window's event loop may spend on operations.
constexpr qint64 kTurnMs = 5;

}  // namespace

WindowCallQueue::WindowCallQueue(QObject* parent) : QObject(parent) {}

bool WindowCallQueue::post(std::function<void()> op) {
    if (QThread::currentThread() == thread()) {
        if (stopped()) {
            return false;
        }
        op();
        return true;
    }
    return enqueue(std::make_shared<Job>(Job{std::move(op)}), false);
}

bool WindowCallQueue::submit(std::function<void()> run) {
    if (QThread::currentThread() == thread()) {
        if (stopped()) {
            return false;
        }
        run();
        return true;
    }
    return enqueue(std::make_shared<Job>(Job{std::move(run)}), true);
}

bool WindowCallQueue::enqueue(const std::shared_ptr<Job>& job, bool wait_done) {
    std::unique_lock lock(mutex_);
    if (!wait_done) {
        ++waiting_;
        changed_.wait(lock, [this] { return stopped_ || jobs_.size() < kMaxPending; });
        --waiting_;
    }
    if (stopped_) {
        return false;
    }
    jobs_.push_back(job);
    if (!drain_posted_) {
        drain_posted_ = true;
        // A queued call by name: the event is made and sent inside Qt, and the job itself
        // passes through the mutex, where the thread sanitizer can see it.
        QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    }
    if (wait_done) {
        ++waiting_;
        changed_.wait(lock, [&] { return job->done || stopped_; });
        --waiting_;
        return job->done;
    }
    return true;
}

void WindowCallQueue::drain() {
    QElapsedTimer turn;
    turn.start();
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard lock(mutex_);
            if (stopped_ || jobs_.empty()) {
                drain_posted_ = false;
                return;
            }
            if (turn.elapsed() >= kTurnMs) {
                // Let the window's other events in, then go on.
                QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job->run();
        {
            std::lock_guard lock(mutex_);
            job->done = true;
        }
        changed_.notify_all();
    }
}

void WindowCallQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        jobs_.clear();
    }
    changed_.notify_all();
}

void WindowCallQueue::restart() {
    std::lock_guard lock(mutex_);
    stopped_ = false;
    drain_posted_ = false;
}

bool WindowCallQueue::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::size_t WindowCallQueue::waiting_callers() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

}  // namespace checker
