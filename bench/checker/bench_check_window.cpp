// Checks of a long article through the real window (offscreen), with a source that
// reports three red words per segment, several times on the same window. Prints, as
// medians of the runs:
// - the marking of 100,000 characters against a plain Qt batch edit that applies the same
//   formats at known positions in one edit block, in the same window;
// - the growth of the marking from 10,000 to 100,000 characters;
// - the longest single dispatch on the window's thread during a second check of 100,000
//   characters (clearing the first one's rows and marks included).
#include <sys/resource.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextCursor>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/checker/measured_check.h"
#include "bench/timing.h"
#include "checker/window/article_box.h"
#include "checker/window/main_window.h"
#include "checker/window/qt_char_format.h"
#include "checker/window/result_grid.h"
#include "web/text_utils.h"

namespace {

using checker::MainWindow;
using platform::Text;
using platform::TextList;

constexpr int kParagraph = 300;  // characters per paragraph, the line break included
constexpr int kSegment = 36;     // the window's default segment length
constexpr int kWordLength = 8;
constexpr int kWordStarts[] = {0, 12, 24};  // in every segment
constexpr int kRuns = 5;

// Deterministic Chinese text with a line break every kParagraph characters.
Text make_article(int characters) {
    Text article;
    unsigned state = 12345;
    for (int i = 1; i <= characters; ++i) {
        if (i % kParagraph == 0) {
            article += "\r\n";
            continue;
        }
        state = state * 1103515245u + 12345u;
        // Code page 936 level-1 hanzi: lead 0xB0..0xD6, trail 0xA1..0xFE.
        article += static_cast<char>(0xB0 + (state >> 16) % 39);
        article += static_cast<char>(0xA1 + (state >> 8) % 94);
    }
    return article;
}

Text characters_of(const TextList& characters, std::size_t from, std::size_t n) {
    Text piece;
    for (std::size_t i = from; i < std::min(characters.size(), from + n); ++i) {
        piece += characters[i];
    }
    return piece;
}

checker::SearchSource three_words_source() {
    return {"xz_baidu",
            [](const Text& segment, const checker::ThresholdReader&, TextList& red_words) {
                TextList chars;
                web::split_characters(segment, chars);
                for (int from : kWordStarts) {
                    Text word = characters_of(chars, static_cast<std::size_t>(from), kWordLength);
                    if (!word.empty()) {
                        red_words.push_back(std::move(word));
                    }
                }
                return checker::SourceReport{true, "http://127.0.0.1/s?q="};
            }};
}

double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Notes when the results grid's cells are painted.
class PaintLog : public QObject {
  public:
    explicit PaintLog(QWidget* watched) { watched->installEventFilter(this); }
    std::vector<double> times_ms;
    QElapsedTimer clock;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && clock.isValid()) {
            times_ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        return QObject::eventFilter(watched, event);
    }
};

struct Series {
    std::vector<double> mark_ms;
    std::vector<double> dispatch_ms;  // second and later checks only
    std::vector<double> gap_ms;       // second and later checks only
    std::vector<double> busy_ms;      // second and later checks only
    std::vector<double> repaint_ms;   // second and later checks only
    std::vector<int> dispatch_types;
    std::vector<double> paints;          // grid repaints per check
    std::vector<double> paint_interval;  // the shortest time between two of them
    double first_dispatch_ms = 0;
    std::size_t segments = 0;
};

Series run_checks(MainWindow& window) {
    Series series;
    PaintLog paints(window.result_grid().widget()->viewport());
    for (int run = 0; run < kRuns; ++run) {
        paints.times_ms.clear();
        paints.clock.start();
        const bench::MeasuredCheck measured = bench::run_measured_check(window, 5);
        double shortest = measured.elapsed_ms;
        for (std::size_t i = 1; i < paints.times_ms.size(); ++i) {
            shortest = std::min(shortest, paints.times_ms[i] - paints.times_ms[i - 1]);
        }
        series.paints.push_back(static_cast<double>(paints.times_ms.size()));
        series.paint_interval.push_back(shortest);
        const checker::CheckTimings t = window.last_check_timings();
        series.mark_ms.push_back(ms(t.mark));
        series.segments = t.segments;
        if (run == 0) {
            series.first_dispatch_ms = measured.longest_dispatch_ms;
        } else {
            series.dispatch_ms.push_back(measured.longest_dispatch_ms);
            series.gap_ms.push_back(measured.longest_gap_ms);
            series.busy_ms.push_back(measured.busy_ms);
            series.repaint_ms.push_back(measured.repaint_ms);
            series.dispatch_types.push_back(measured.longest_dispatch_type);
        }
    }
    return series;
}

// The same format changes the check makes, at positions known beforehand, in one edit
// block of a plain QTextCursor on the same box, after its marks were cleared.
std::vector<double> plain_batch_edit(MainWindow& window, int characters) {
    std::vector<std::pair<int, int>> ranges;  // start, length in the box's positions
    for (int segment = 0; segment * kSegment < characters; ++segment) {
        for (int from : kWordStarts) {
            const int start = segment * kSegment + from;
            const int end = std::min({start + kWordLength, (segment + 1) * kSegment, characters});
            if (start < end) {
                ranges.emplace_back(start, end - start);
            }
        }
    }
    const QTextCharFormat format = checker::qt_char_format(checker::red_word_char_format());
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        window.reset_article_format();
        QCoreApplication::processEvents();
        const auto started = std::chrono::steady_clock::now();
        QTextCursor cursor(window.article_box().widget()->document());
        cursor.beginEditBlock();
        for (const auto& [start, length] : ranges) {
            cursor.setPosition(start);
            cursor.setPosition(start + length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
        cursor.endEditBlock();
        times.push_back(ms(std::chrono::steady_clock::now() - started));
        QCoreApplication::processEvents();
    }
    return times;
}

struct Article {
    Series checks;
    std::vector<double> batch_ms;
};

Article measure(int characters) {
    MainWindow window;
    window.set_search_sources({three_words_source()});
    for (auto* box : window.findChildren<QCheckBox*>()) {
        box->setChecked(box->objectName() == QStringLiteral("xz_baidu"));
    }
    window.set_article_text(make_article(characters));
    window.show();
    QCoreApplication::processEvents();
    Article a;
    a.checks = run_checks(window);
    a.batch_ms = plain_batch_edit(window, characters);
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    bench::TimedApplication app(argc, argv);

    const Article small = measure(10000);
    const Article large = measure(100000);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    using bench::median;
    const double mark_large = median(large.checks.mark_ms);
    const double mark_small = median(small.checks.mark_ms);
    const double batch_large = median(large.batch_ms);
    const double dispatch = median(large.checks.dispatch_ms);
    const double worst_dispatch =
        *std::max_element(large.checks.dispatch_ms.begin(), large.checks.dispatch_ms.end());

    std::printf(
        "articles of 10,000 and 100,000 characters, paragraphs of %d, %d red words of %d"
        " per %d-character segment; medians of %d runs\n",
        kParagraph, static_cast<int>(std::size(kWordStarts)), kWordLength, kSegment, kRuns);
    std::printf("%-52s %8.2f ms  (%zu segments)\n", "marking, 100,000 characters", mark_large,
                large.checks.segments);
    std::printf("%-52s %8.2f ms\n", "plain Qt batch edit at known positions, 100,000", batch_large);
    std::printf("%-52s %8.2f ms  (%zu segments)\n", "marking, 10,000 characters", mark_small,
                small.checks.segments);
    std::printf("%-52s %8.2f ms  (worst %.2f ms, longest event type %d)\n",
                "longest dispatch, second check of 100,000", dispatch, worst_dispatch,
                large.checks.dispatch_types.front());
    std::printf("%-52s %8.2f ms\n", "longest dispatch, first check of 100,000",
                large.checks.first_dispatch_ms);
    std::printf("%-52s %8.2f ms  (a 5 ms timer's gaps)\n",
                "longest event-loop gap, second check of 100,000", median(large.checks.gap_ms));
    std::printf("%-52s %8.2f ms  (repainting %.2f ms)\n",
                "window's thread busy, second check of 100,000", median(large.checks.busy_ms),
                median(large.checks.repaint_ms));
    std::printf("%-52s %8.0f      (shortest interval %.1f ms)\n", "grid repaints, check of 100,000",
                median(large.checks.paints), median(large.checks.paint_interval));
    std::printf("peak memory (max RSS): %.1f MB\n", usage.ru_maxrss / 1024.0);

    const double against_batch = mark_large / batch_large;
    const double growth = mark_large / mark_small;
    std::printf("%-52s %6.2fx  target <= 2x: %s\n", "marking / plain batch edit, 100,000",
                against_batch, bench::verdict(against_batch <= 2));
    std::printf("%-52s %6.2fx  target <= 12x: %s\n", "marking growth, 100,000 / 10,000", growth,
                bench::verdict(growth <= 12));
    std::printf("%-52s %6.2f ms  target <= 50 ms: %s\n", "longest dispatch, second check", dispatch,
                bench::verdict(dispatch <= 50));
    return 0;
}
