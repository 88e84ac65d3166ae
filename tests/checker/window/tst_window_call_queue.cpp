// The bridge between the check's worker and the window's thread, on its own.
#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "checker/window/window_call_queue.h"
#include "tests/support/long_wait.h"

using checker::WindowCallQueue;

namespace {

using test_support::kLongWait;
using test_support::wait_until;

// Runs `work` on a worker thread and keeps the window's events going until it is done;
// false if it was not done within kLongWait, after stopping `calls` to release it.
template <class Work>
bool on_worker_while_pumping(WindowCallQueue& calls, Work work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + kLongWait;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const bool in_time = done;
    if (!in_time) {
        calls.stop();
    }
    worker.join();
    return in_time;
}

// Waits for a worker started with std::async, whose future would otherwise wait for it
// unbounded when the test returns early; false if it did not end within kLongWait. A
// late worker is then given the window's events, which run what it waits for, so the
// test can fail; one that still does not end stops the program with a message.
template <class Result>
bool ended_in_time(std::future<Result>& worker) {
    if (worker.wait_for(kLongWait) == std::future_status::ready) {
        return true;
    }
    // Short of Qt Test's watchdog, so this message is the one that names the fault.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (worker.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > deadline) {
            qFatal(
                "the worker is still blocked in the queue after stop() and the window's "
                "events");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
}

}  // namespace

class WindowCallQueueTest : public QObject {
    Q_OBJECT
  private slots:
    void calls_run_in_order_on_the_window_thread();
    void stop_releases_a_blocked_worker_data();
    void stop_releases_a_blocked_worker();
    void calls_after_stop_return_at_once();
};

void WindowCallQueueTest::calls_run_in_order_on_the_window_thread() {
    WindowCallQueue calls(nullptr);
    std::vector<int> ran;  // touched on the window's thread only
    std::vector<int> seen_by_reads;
    std::atomic<bool> wrong_thread{false};
    std::atomic<bool> refused{false};
    QThread* window_thread = QThread::currentThread();

    const bool in_time = on_worker_while_pumping(calls, [&] {
        // More writes than may wait at once, with reads between them.
        for (int i = 0; i < 200; ++i) {
            if (i % 50 == 49) {
                const std::optional<std::size_t> count = calls.call([&] {
                    wrong_thread = wrong_thread || QThread::currentThread() != window_thread;
                    return ran.size();
                });
                seen_by_reads.push_back(count ? static_cast<int>(*count) : -1);
            }
            refused = refused || !calls.post([&, i] {
                wrong_thread = wrong_thread || QThread::currentThread() != window_thread;
                ran.push_back(i);
            });
        }
        refused = refused || !calls.call([] {});
    });

    QVERIFY2(in_time, "the worker's operations did not all run within the long wait");
    QVERIFY(!refused);
    QVERIFY(!wrong_thread);
    QCOMPARE(ran.size(), std::size_t(200));
    for (int i = 0; i < 200; ++i) {
        QCOMPARE(ran[i], i);
    }
    // A read waits for every write handed in before it.
    QCOMPARE(seen_by_reads, (std::vector<int>{49, 99, 149, 199}));

    // From the window's own thread an operation runs at once.
    bool direct = false;
    QVERIFY(calls.post([&] { direct = true; }));
    QVERIFY(direct);
}

void WindowCallQueueTest::stop_releases_a_blocked_worker_data() {
    QTest::addColumn<bool>("read");
    QTest::newRow("waiting for a read") << true;
    QTest::newRow("waiting for room to write") << false;
}

void WindowCallQueueTest::stop_releases_a_blocked_worker() {
    QFETCH(bool, read);
    WindowCallQueue calls(nullptr);
    std::atomic<int> ran{0};

    // The window's thread runs no events here, so the worker's operations stay pending
    // and the worker waits: for the read's result, or for room once the writes pile up.
    auto worker = std::async(std::launch::async, [&] {
        if (read) {
            return calls.call([&] { return ++ran; }).has_value();
        }
        for (int i = 0; i < 1000; ++i) {
            if (!calls.post([&] { ++ran; })) {
                return false;
            }
        }
        return true;
    });
    // stop() must find the worker blocked: a worker that had not got there yet would
    // be refused at once and prove nothing.
    const bool blocked = wait_until([&] { return calls.waiting_callers() == 1; });
    calls.stop();
    QVERIFY2(ended_in_time(worker), "stop() did not release the waiting worker");
    QVERIFY2(blocked, "the worker never waited inside the queue");
    QVERIFY(!worker.get());
    QCOMPARE(calls.waiting_callers(), std::size_t(0));
    // Nothing that was pending runs after stop(), not even once events flow again.
    QCoreApplication::processEvents();
    QCOMPARE(ran.load(), 0);
}

void WindowCallQueueTest::calls_after_stop_return_at_once() {
    WindowCallQueue calls(nullptr);
    calls.stop();
    QVERIFY(calls.stopped());
    std::atomic<int> ran{0};

    // No events run on the window's thread: a call that waited would hang here.
    auto worker = std::async(std::launch::async, [&] {
        const bool posted = calls.post([&] { ++ran; });
        const bool read = calls.call([&] { return ++ran; }).has_value();
        return posted || read;
    });
    QVERIFY2(ended_in_time(worker), "a call after stop() waited for the window's thread");
    QVERIFY(!worker.get());
    QVERIFY(!calls.post([&] { ++ran; }));  // the window's own thread too
    QCOMPARE(ran.load(), 0);

    // Once restarted, operations run again.
    calls.restart();
    std::optional<int> after_restart;
    QVERIFY2(
        on_worker_while_pumping(calls, [&] { after_restart = calls.call([&] { return ++ran; }); }),
        "a call after restart() did not run within the long wait");
    QCOMPARE(after_restart, std::optional<int>(1));
}

QTEST_GUILESS_MAIN(WindowCallQueueTest)
#include "tst_window_call_queue.moc"
