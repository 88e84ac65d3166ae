// A check of a 100,000-character article through the real window (offscreen), with a
// source that reports three red words per segment. Prints the total time, the time to
// cut, the time to mark the red words, the longest gap of the window's event loop during
// the check (a 10 ms timer), and the peak memory, next to a baseline measured in the
// same run: the same check with no source ticked, and split_characters alone.
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/checker/measured_check.h"
#include "checker/window/main_window.h"
#include "checker/window/qt_text.h"
#include "web/text_utils.h"

namespace {

using checker::MainWindow;
using platform::Text;
using platform::TextList;

constexpr int kArticleCharacters = 100000;
constexpr int kParagraph = 300;  // characters per paragraph, the line break included

// Deterministic Chinese text with a line break every kParagraph characters.
Text make_article() {
    Text article;
    unsigned state = 12345;
    for (int i = 1; i <= kArticleCharacters; ++i) {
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

// Characters [from, from + n) of a segment.
Text characters_of(const TextList& characters, std::size_t from, std::size_t n) {
    Text piece;
    for (std::size_t i = from; i < std::min(characters.size(), from + n); ++i) {
        piece += characters[i];
    }
    return piece;
}

struct Run {
    double total_ms = 0;
    double cut_ms = 0;
    double mark_ms = 0;
    double longest_gap_ms = 0;
    double longest_gap_end_ms = 0;  // when it ended, counted from the start
    std::size_t segments = 0;
};

double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

Run run_check(MainWindow& window) {
    const bench::MeasuredCheck measured = bench::run_measured_check(window, 10);
    const checker::CheckTimings t = window.last_check_timings();
    return {measured.elapsed_ms,
            ms(t.cut),
            ms(t.mark),
            measured.longest_gap_ms,
            measured.gap_start_ms + measured.longest_gap_ms,
            t.segments};
}

void print(const char* name, const Run& r) {
    std::printf(
        "%-28s total %8.1f ms  cut %6.2f ms  mark %7.1f ms  longest loop gap %5.1f ms"
        " (ending at %.0f ms)  %zu segments\n",
        name, r.total_ms, r.cut_ms, r.mark_ms, r.longest_gap_ms, r.longest_gap_end_ms, r.segments);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const Text article = make_article();

    // Baseline: the character split alone.
    TextList characters;
    const auto split_started = std::chrono::steady_clock::now();
    web::split_characters(article, characters);
    const double split_ms = ms(std::chrono::steady_clock::now() - split_started);

    MainWindow window;
    window.set_search_sources({{"xz_baidu", [](const Text& segment, const checker::ThresholdReader&,
                                               TextList& red_words) {
                                    TextList chars;
                                    web::split_characters(segment, chars);
                                    for (std::size_t from : {0, 12, 24}) {
                                        Text word = characters_of(chars, from, 8);
                                        if (!word.empty()) {
                                            red_words.push_back(std::move(word));
                                        }
                                    }
                                    return checker::SourceReport{true, "http://127.0.0.1/s?q="};
                                }}});
    window.set_article_text(article);
    window.show();
    QCoreApplication::processEvents();

    // Baseline: the same check with no source ticked (rows and figures, nothing marked).
    for (auto* box : window.findChildren<QCheckBox*>()) {
        box->setChecked(false);
    }
    const Run baseline = run_check(window);

    window.findChild<QCheckBox*>(QStringLiteral("xz_baidu"))->setChecked(true);
    const Run marked = run_check(window);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    std::printf("article: %d characters, %zu bytes, paragraphs of %d characters\n",
                kArticleCharacters, article.size(), kParagraph);
    std::printf("%-28s %.2f ms\n", "split_characters alone", split_ms);
    print("check, no source ticked", baseline);
    print("check, 3 red words/segment", marked);
    std::printf("peak memory (max RSS): %.1f MB\n", usage.ru_maxrss / 1024.0);
    std::printf("ratios: cut / split_characters %.2f; total with marking / without %.2f\n",
                marked.cut_ms / split_ms, marked.total_ms / baseline.total_ms);
    std::printf("targets: cut under 100 ms: %s; no loop gap over 50 ms: %s\n",
                marked.cut_ms < 100 ? "met" : "MISSED",
                std::max(marked.longest_gap_ms, baseline.longest_gap_ms) <= 50 ? "met" : "MISSED");
    return 0;
}
