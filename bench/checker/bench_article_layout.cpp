// How long the window takes to show long texts (offscreen), as medians of a few runs:
// - the article box given one unbroken run of letters of 128 KiB and of 1 MiB (and 32 MiB
//   with --huge), against a plain QPlainTextEdit of the same size wrapping anywhere (the
//   linear floor) and against one with Qt's default wrap (what the box did before);
// - Chinese text, where every character is a break opportunity, in both;
// - the results grid showing one cell of 1 MiB, against a plain QTableWidget.
// The growth of the article box from 128 KiB to 1 MiB must stay near that of the plain
// edit wrapping anywhere: layout in time linear in the text. The program exits 1 when it
// does not.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/timing.h"
#include "checker/window/article_box.h"
#include "checker/window/main_window.h"
#include "checker/window/qt_text.h"
#include "checker/window/result_grid.h"

namespace {

using checker::MainWindow;
using platform::Text;

constexpr int kRuns = 3;
constexpr qsizetype kKiB = 1024;

QString letters(qsizetype n) {
    return QString(n, QLatin1Char('x'));
}

// Chinese text of about `bytes` bytes in code page 936 (two bytes a character).
QString chinese(qsizetype bytes) {
    QString s;
    s.reserve(bytes / 2);
    for (qsizetype i = 0; i < bytes / 2; ++i) {
        s += QChar(0x4E00 + static_cast<char16_t>((i * 7919) % 2000));
    }
    return s;
}

// Milliseconds from handing `text` over until it is laid out and painted, median of runs.
double time_shown(QWidget& widget, const std::function<void()>& set,
                  const std::function<void()>& clear) {
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        clear();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        set();
        QApplication::processEvents();
        widget.repaint();
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return bench::median(runs);
}

double article_box(MainWindow& window, const QString& text) {
    const Text bytes = checker::text_from_qstring(text);
    return time_shown(
        window, [&] { window.set_article_text(bytes); }, [&] { window.set_article_text(Text()); });
}

double plain_edit(const QString& text, QTextOption::WrapMode mode) {
    QPlainTextEdit edit;
    edit.resize(832, 248);
    edit.setFont(QFont(QStringLiteral("宋体"), 9));
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.setWordWrapMode(mode);
    edit.show();
    return time_shown(
        edit, [&] { edit.setPlainText(text); }, [&] { edit.clear(); });
}

double grid_cell(MainWindow& window, const QString& text) {
    checker::ResultGrid& grid = window.result_grid();
    const Text bytes = checker::text_from_qstring(text);
    return time_shown(
        window,
        [&] {
            grid.set_row_count(2);
            checker::grid_set_cell_data(grid, 1, 1, bytes);
        },
        [&] { window.reset_result_grid(); });
}

double plain_table_cell(const QString& text) {
    QTableWidget table(1, 4);
    table.resize(848, 272);
    table.setColumnWidth(0, 450);
    table.show();
    return time_shown(
        table, [&] { table.setItem(0, 0, new QTableWidgetItem(text)); },  // the table owns it
        [&] { table.clearContents(); });
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const bool huge = argc > 1 && std::strcmp(argv[1], "--huge") == 0;

    MainWindow window;
    window.show();
    QApplication::processEvents();

    const double box_small = article_box(window, letters(128 * kKiB));
    const double box_large = article_box(window, letters(1024 * kKiB));
    const double anywhere_small = plain_edit(letters(128 * kKiB), QTextOption::WrapAnywhere);
    const double anywhere_large = plain_edit(letters(1024 * kKiB), QTextOption::WrapAnywhere);
    const double default_small =
        plain_edit(letters(128 * kKiB), QTextOption::WrapAtWordBoundaryOrAnywhere);
    const double box_chinese = article_box(window, chinese(1024 * kKiB));
    const double default_chinese =
        plain_edit(chinese(1024 * kKiB), QTextOption::WrapAtWordBoundaryOrAnywhere);
    const double cell = grid_cell(window, letters(1024 * kKiB));
    const double plain_cell = plain_table_cell(letters(1024 * kKiB));

    std::printf("medians of %d runs; times from handing the text over to the painted window\n",
                kRuns);
    std::printf("%-56s %9.1f ms\n", "article box, unbroken run of 128 KiB", box_small);
    std::printf("%-56s %9.1f ms\n", "article box, unbroken run of 1 MiB", box_large);
    std::printf("%-56s %9.1f ms\n", "plain edit wrapping anywhere, 128 KiB", anywhere_small);
    std::printf("%-56s %9.1f ms\n", "plain edit wrapping anywhere, 1 MiB", anywhere_large);
    std::printf("%-56s %9.1f ms\n", "plain edit, Qt's default wrap, 128 KiB", default_small);
    std::printf("%-56s %9.1f ms\n", "article box, Chinese, 1 MiB", box_chinese);
    std::printf("%-56s %9.1f ms\n", "plain edit, Qt's default wrap, Chinese, 1 MiB",
                default_chinese);
    std::printf("%-56s %9.1f ms\n", "results grid, one cell of 1 MiB", cell);
    std::printf("%-56s %9.1f ms\n", "plain table, one cell of 1 MiB", plain_cell);
    if (huge) {
        std::printf("%-56s %9.1f ms\n", "article box, unbroken run of 32 MiB",
                    article_box(window, letters(32 * 1024 * kKiB)));
    }

    // Qt's own layout is not quite linear across cache sizes, so the box's growth is
    // judged against that of the plain edit wrapping anywhere; a quadratic layout grows 64x.
    const double growth = box_large / box_small;
    const double floor_growth = anywhere_large / anywhere_small;
    const double against_floor = box_large / anywhere_large;
    const double against_default = box_small / default_small;
    const double chinese_ratio = box_chinese / default_chinese;
    const double cell_ratio = cell / plain_cell;
    const bool linear = growth <= 1.5 * floor_growth;
    std::printf("%-56s %6.2fx  (plain edit wrapping anywhere: %.2fx)  target <= %.2fx: %s\n",
                "article box growth, 1 MiB / 128 KiB", growth, floor_growth, 1.5 * floor_growth,
                bench::verdict(linear));
    std::printf("%-56s %6.2fx\n", "article box / wrapping anywhere, 1 MiB", against_floor);
    std::printf("%-56s %6.2fx\n", "article box / Qt's default wrap, 128 KiB", against_default);
    std::printf("%-56s %6.2fx\n", "article box / Qt's default wrap, Chinese, 1 MiB", chinese_ratio);
    std::printf("%-56s %6.2fx\n", "results grid / plain table, 1 MiB cell", cell_ratio);
    return linear ? 0 : 1;
}
