// Runs one check on the real window to its end while a timer measures the longest gap of
// the window's event loop (how long the window could not react). Under a TimedApplication
// it also gives the longest single event dispatch on the window's thread.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "checker/window/main_window.h"

namespace bench {

// Times every event the window's thread dispatches from its loop (events sent from
// inside one count as part of it).
class TimedApplication : public QApplication {
  public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0 || !timing_) {
            ++depth_;
            const bool result = QApplication::notify(receiver, event);
            --depth_;
            return result;
        }
        ++depth_;
        QElapsedTimer clock;
        clock.start();
        const int type = event->type();  // the event may be gone afterwards
        const bool result = QApplication::notify(receiver, event);
        const qint64 ns = clock.nsecsElapsed();
        --depth_;
        busy_ns_ += ns;
        if (type == QEvent::UpdateRequest) {
            repaint_ns_ += ns;
        }
        if (ns > longest_ns_) {
            longest_ns_ = ns;
            longest_type_ = type;
        }
        return result;
    }

    void start_timing() {
        busy_ns_ = 0;
        repaint_ns_ = 0;
        longest_ns_ = 0;
        longest_type_ = 0;
        timing_ = true;
    }
    void stop_timing() { timing_ = false; }
    double longest_ms() const { return static_cast<double>(longest_ns_) / 1e6; }
    int longest_type() const { return longest_type_; }
    // All dispatches together, and the repaints among them.
    double busy_ms() const { return static_cast<double>(busy_ns_) / 1e6; }
    double repaint_ms() const { return static_cast<double>(repaint_ns_) / 1e6; }

  private:
    int depth_ = 0;
    bool timing_ = false;
    qint64 longest_ns_ = 0;
    int longest_type_ = 0;
    qint64 busy_ns_ = 0;
    qint64 repaint_ns_ = 0;
};

struct MeasuredCheck {
    double elapsed_ms = 0;
    double longest_gap_ms = 0;
    double gap_start_ms = 0;  // counted from the start of the check
    // Only under a TimedApplication, else 0.
    double longest_dispatch_ms = 0;
    int longest_dispatch_type = 0;  // its QEvent::Type
    double busy_ms = 0;             // the window's thread dispatching events
    double repaint_ms = 0;          // of which repainting
};

inline MeasuredCheck run_measured_check(checker::MainWindow& window, int tick_ms) {
    QElapsedTimer clock;
    qint64 last_tick = 0;
    qint64 longest_gap = 0;
    qint64 gap_start = 0;
    const auto tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        if (now - last_tick > longest_gap) {
            longest_gap = now - last_tick;
            gap_start = last_tick;
        }
        last_tick = now;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(tick_ms);
    QObject::connect(&ticker, &QTimer::timeout, tick);

    QEventLoop loop;
    QObject::connect(&window, &checker::MainWindow::check_finished, &loop, &QEventLoop::quit);
    auto* timed = dynamic_cast<TimedApplication*>(QCoreApplication::instance());
    if (timed != nullptr) {
        timed->start_timing();
    }
    clock.start();
    ticker.start();
    if (!window.start_check()) {
        std::fprintf(stderr, "the check did not start\n");
        std::exit(1);
    }
    loop.exec();
    tick();  // the stretch from the last tick to the end counts too
    ticker.stop();
    const auto ms = [](qint64 ns) { return static_cast<double>(ns) / 1e6; };
    MeasuredCheck measured;
    measured.elapsed_ms = ms(clock.nsecsElapsed());
    measured.longest_gap_ms = ms(longest_gap);
    measured.gap_start_ms = ms(gap_start);
    if (timed != nullptr) {
        // The repaint the check's last changes asked for belongs to the check.
        QCoreApplication::processEvents();
        timed->stop_timing();
        measured.longest_dispatch_ms = timed->longest_ms();
        measured.longest_dispatch_type = timed->longest_type();
        measured.busy_ms = timed->busy_ms();
        measured.repaint_ms = timed->repaint_ms();
    }
    return measured;
}

}  // namespace bench
