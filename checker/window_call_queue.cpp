#include "checker/window_call_queue.h"

#include <utility>

#include <QThread>

namespace checker {

WindowCallQueue::WindowCallQueue(QObject* parent) : QObject(parent) {}

bool WindowCallQueue::submit(std::function<void()> run) {
    if (QThread::currentThread() == thread()) {
        if (stopped()) {
            return false;
        }
        run();
        return true;
    }
    Job job{std::move(run)};
    std::unique_lock lock(mutex_);
    if (stopped_) {
        return false;
    }
    jobs_.push_back(&job);
    // A queued call by name: the event is made and sent entirely inside Qt, and the job
    // itself passes through the mutex above, where the thread sanitizer can see it.
    QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    finished_.wait(lock, [&] { return job.done || stopped_; });
    return job.done;
}

void WindowCallQueue::drain() {
    for (;;) {
        Job* job = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (stopped_ || jobs_.empty()) {
                return;
            }
            job = jobs_.front();
            jobs_.pop_front();
        }
        job->run();
        {
            std::lock_guard lock(mutex_);
            job->done = true;
        }
        finished_.notify_all();
    }
}

void WindowCallQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        jobs_.clear();
    }
    finished_.notify_all();
}

void WindowCallQueue::restart() {
    std::lock_guard lock(mutex_);
    stopped_ = false;
}

bool WindowCallQueue::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

}  // namespace checker
