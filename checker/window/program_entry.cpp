/*
 * Prepares the platform before the window exists: the certificate bundle, global HTTP set-up and a
 * do_events pump bound to the window's thread. It then runs the empty start-up routine, shows the
 * window with its search sources and enters Qt's message loop.
 */
#include "checker/window/program_entry.h"

#include <QApplication>
#include <QThread>

#include "checker/check/search_sources.h"
#include "checker/check/settings.h"
#include "checker/window/main_window.h"
#include "platform/do_events.h"
#include "platform/http_transport.h"

namespace checker {

EventPumpGuard::EventPumpGuard() {
    const QThread* window_thread = QThread::currentThread();
    // The window's thread is captured at construction, so do_events called from a worker leaves
    // the window's events alone.
    platform::set_do_events_pump([window_thread] {
        if (QThread::currentThread() == window_thread) {
            QCoreApplication::processEvents();
        }
    });
}

EventPumpGuard::~EventPumpGuard() {
    platform::set_do_events_pump({});
}

int startup_subprogram() {
    startup_body();
    return 0;
}

void startup_body() {}

int program_entry(int argc, char** argv) {
    QApplication app(argc, argv);
    const Settings settings;
    platform::set_ca_bundle(settings.ca_bundle);
    // Before any worker thread exists.
    platform::http_global_init();
    // The pump stays set until program_entry returns, after the window and the message loop have
    // ended.
    const EventPumpGuard pump;

    startup_subprogram();

    MainWindow window(settings);
    window.set_search_sources(make_search_sources(settings));
    window.show();
    return app.exec();
}

}  // namespace checker
