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

using checker::WindowCallQueue;

namespace {

// Long enough for a loaded machine, short of "never".
constexpr std::chrono::milliseconds kLongWait{30000};

// Polls `condition` without running the window's events; false if it never held.
template <class Condition>
bool wait_until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kLongWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs `work` on a worker thread and keeps the window's events going until it is done.
template <class Work>
void on_worker_while_pumping(Work work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    worker.join();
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

    on_worker_while_pumping([&] {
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
    QVERIFY(wait_until([&] { return calls.waiting_callers() == 1; }));
    calls.stop();

    QCOMPARE(worker.wait_for(kLongWait), std::future_status::ready);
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
    QCOMPARE(worker.wait_for(kLongWait), std::future_status::ready);
    QVERIFY(!worker.get());
    QVERIFY(!calls.post([&] { ++ran; }));  // the window's own thread too
    QCOMPARE(ran.load(), 0);

    // Once restarted, operations run again.
    calls.restart();
    std::optional<int> after_restart;
    on_worker_while_pumping([&] { after_restart = calls.call([&] { return ++ran; }); });
    QCOMPARE(after_restart, std::optional<int>(1));
}

QTEST_GUILESS_MAIN(WindowCallQueueTest)
#include "tst_window_call_queue.moc"
