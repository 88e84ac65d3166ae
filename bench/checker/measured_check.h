// Runs one check on the real window to its end while a timer measures the longest gap of
// the window's event loop (how long the window could not react).
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "checker/window/main_window.h"

namespace bench {

struct MeasuredCheck {
    double elapsed_ms = 0;
    double longest_gap_ms = 0;
    double gap_start_ms = 0;  // counted from the start of the check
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
    return {ms(clock.nsecsElapsed()), ms(longest_gap), ms(gap_start)};
}

}  // namespace bench
