// Helpers for the Qt tests that drive the real window.
#pragma once

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "checker/window/article_box.h"
#include "checker/window/main_window.h"
#include "checker/window/qt_text.h"
#include "checker/window/result_grid.h"
#include "platform/http_transport.h"
#include "tests/support/long_wait.h"

namespace fixture {

using checker::MainWindow;
using platform::Text;
using platform::TextList;

// How long a wait for the worker may take on a loaded machine, well short of "never".
constexpr int kLongWaitMs = static_cast<int>(test_support::kLongWait.count());

inline Text gbk(const QString& s) {
    return checker::text_from_qstring(s);
}
inline QString qs(const Text& t) {
    return checker::qstring_from_text(t);
}

template <class W>
W* control(MainWindow& window, const char* name) {
    return window.findChild<W*>(QString::fromUtf8(name));
}

inline QString cell(MainWindow& window, int row, int column) {
    const auto text = checker::grid_get_cell_data(window.result_grid(), row, column);
    return text ? qs(*text) : QStringLiteral("<none>");
}

inline int rows(MainWindow& window) {
    return window.result_grid().row_count();
}

inline void untick_all(MainWindow& window) {
    for (auto* box : window.findChildren<QCheckBox*>()) {
        box->setChecked(false);
    }
}

// Starts a check and waits for it to end (the window's events run meanwhile).
inline bool check_and_wait(MainWindow& window) {
    QSignalSpy finished(&window, &MainWindow::check_finished);
    if (!window.start_check()) {
        return false;
    }
    return finished.wait(kLongWaitMs);
}

// Closes the window as the user does, while a request hangs: empty when the window closed
// within 20 s, far inside the 60 s deadlines the close must cut short; else what went wrong.
inline QString close_promptly(MainWindow& window) {
    QElapsedTimer closing;
    closing.start();
    if (!window.close()) {
        return QStringLiteral("the window refused to close");
    }
    const qint64 took = closing.elapsed();
    return took < 20000 ? QString() : QStringLiteral("the close took %1 ms").arg(took);
}

// Lets a test hold a source (on the worker) until the test releases it.
class Gate {
  public:
    // Like a request in flight, a gate also lets go when the window cuts transfers off;
    // one that stands for a server's answer lets go only when released, so that only the
    // client can end the exchange.
    explicit Gate(bool lets_go_on_abort = true) : lets_go_on_abort_(lets_go_on_abort) {}

    // Called by the source (or the server): note the arrival, then wait for release. A
    // gate nobody lets go of gives up after kLongWaitMs and says so (timed_out()), so the
    // thread it holds goes on and the test fails instead of hanging.
    void pass() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        const auto deadline = std::chrono::steady_clock::now() + test_support::kLongWait;
        while (!released_ && !(lets_go_on_abort_ && platform::transfers_aborted())) {
            if (std::chrono::steady_clock::now() >= deadline) {
                timed_out_ = true;
                return;
            }
            released_cv_.wait_for(lock, std::chrono::milliseconds(5));
        }
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        released_cv_.notify_all();
    }
    int arrived() const {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    // Whether a pass() gave up waiting: neither a release nor an abort came in time.
    bool timed_out() const {
        std::lock_guard lock(mutex_);
        return timed_out_;
    }

  private:
    const bool lets_go_on_abort_;
    mutable std::mutex mutex_;
    std::condition_variable released_cv_;
    int arrived_ = 0;
    bool released_ = false;
    bool timed_out_ = false;
};

}  // namespace fixture
