// The check on the real window (offscreen), with sources of the test's own.
#include <QPlainTextEdit>
#include <QTableWidgetItem>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <thread>
#include <vector>

#include "checker/check/check_routine.h"
#include "tests/checker/window/window_fixture.h"
#include "tests/support/loopback_server.h"
#include "web/http_winhttp.h"

using namespace fixture;
using checker::SearchSource;
using checker::SourceReport;
using checker::SourceTable;

namespace {

const QString kWord = QStringLiteral("城市交通规划图");

// 80 characters: Chinese characters and ASCII letters mixed.
QString article80() {
    const QString chinese = QStringLiteral("城市交通规划图书馆");
    QString s;
    for (int i = 0; i < 80; ++i) {
        s += i % 3 == 0 ? chinese.at(i % chinese.size()) : QChar(u'a' + i % 26);
    }
    return s;
}

// A source that appends every one of `words` that the segment contains, and answers.
SearchSource words_source(std::string box, QStringList words, QString address,
                          bool result_page = true) {
    return {std::move(box),
            [words, address](const Text& segment, const checker::ThresholdReader&,
                             TextList& red_words) {
                for (const QString& w : words) {
                    if (segment.find(gbk(w)) != Text::npos) {
                        red_words.push_back(gbk(w));
                    }
                }
                return SourceReport{true, gbk(address)};
            },
            result_page};
}

struct Fmt {
    QColor colour;
    double points;
};

// The format of the character at `position` of the article box.
Fmt format_at(MainWindow& window, int position) {
    QTextCursor cursor(window.article_box().widget()->document());
    cursor.setPosition(position + 1);
    const QTextCharFormat f = cursor.charFormat();
    return {f.foreground().color(), f.fontPointSize()};
}

bool is_red_word_format(const Fmt& f) {
    return f.colour == QColor(255, 0, 0) && f.points == 10;
}
bool is_plain_format(const Fmt& f) {
    return f.colour == QColor(255, 255, 255) && f.points == 9;
}

}  // namespace

class CheckTest : public QObject {
    Q_OBJECT

  private slots:
    void number_boxes_reach_the_check();
    void figure_and_count_reach_their_boxes();
    void row_contents_data();
    void row_contents();
    void unchecked_segment_leaves_its_cells_empty();
    void marking_data();
    void marking();
    void next_check_resets_marks();
    void state_during_check();
    void second_start_is_refused();
    void user_edits_during_check();
    void close_while_request_hangs();
    void close_right_after_start();
};

// The figures and the cutting themselves are tested on the check alone
// (tests/checker/check/test_check_routine.cpp); here, that the window's boxes reach the
// check and the check's results reach the window.

void CheckTest::number_boxes_reach_the_check() {
    auto thresholds = std::make_shared<std::vector<Text>>();  // touched on the worker only
    MainWindow w;
    w.set_search_sources(
        {{"xz_baidu",
          [thresholds](const Text&, const checker::ThresholdReader& read_threshold, TextList&) {
              thresholds->push_back(read_threshold());
              return SourceReport{true, {}};
          }}});
    // 编辑框3 is read as a number (full-width digits too); 编辑框4 reaches the sources as
    // typed, for the red-word filter to read.
    control<QLineEdit>(w, "编辑框3")->setText(QStringLiteral("２４"));
    control<QLineEdit>(w, "编辑框4")->setText(QStringLiteral(" ７x"));
    const QString a = article80();
    w.set_article_text(gbk(a));
    QVERIFY(check_and_wait(w));

    const QStringList segments{a.mid(0, 24), a.mid(24, 24), a.mid(48, 24), a.mid(72)};
    QCOMPARE(rows(w), segments.size() + 1);
    for (int i = 0; i < segments.size(); ++i) {
        QCOMPARE(cell(w, i + 1, 0), QString::number(i + 1));
        QCOMPARE(cell(w, i + 1, 1), segments[i]);
        QCOMPARE(cell(w, i + 1, 2), "0");
        QCOMPARE(cell(w, i + 1, 3), "");
    }
    QCOMPARE(*thresholds, std::vector<Text>(4, gbk(QStringLiteral(" ７x"))));
    QCOMPARE(control<QLineEdit>(w, "编辑框1")->text(), "80");
    QCOMPARE(control<QLineEdit>(w, "编辑框2")->text(), "100%");
}

void CheckTest::figure_and_count_reach_their_boxes() {
    // Three segments of one letter; the source finds the second and the third.
    MainWindow w;
    w.set_search_sources({{"xz_baidu", [](const Text& segment, const checker::ThresholdReader&,
                                          TextList& red_words) {
                               if (segment != "a") {
                                   red_words.push_back(segment);
                               }
                               return SourceReport{true, {}};
                           }}});
    control<QLineEdit>(w, "编辑框3")->setText("1");
    w.set_article_text("abc");
    QVERIFY(check_and_wait(w));

    QCOMPARE(rows(w), 4);
    QCOMPARE(control<QLineEdit>(w, "编辑框2")->text(), "33.33%");
    QCOMPARE(control<QLineEdit>(w, "编辑框1")->text(), "3");
}

void CheckTest::row_contents_data() {
    QTest::addColumn<QStringList>("baidu");
    QTest::addColumn<QStringList>("so360");
    QTest::addColumn<QStringList>("relay");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("address");

    const QString w2 = QStringLiteral("abcdefgh");
    const QString w3 = QStringLiteral("12345678");
    // Which words and which page a row gets is the check's (test_check_routine.cpp);
    // these rows are the grid's two ways of showing a count.
    QTest::newRow("words, their count and the page")
        << QStringList{kWord, w2} << QStringList{w2, w3} << QStringList{}
        << kWord + "|" + w2 + "|" + w3 << "http://127.0.0.1/baidu";
    QTest::newRow("no red word") << QStringList{} << QStringList{} << QStringList{} << ""
                                 << "";
}

void CheckTest::row_contents() {
    QFETCH(QStringList, baidu);
    QFETCH(QStringList, so360);
    QFETCH(QStringList, relay);
    QFETCH(QString, words);
    QFETCH(QString, address);

    MainWindow w;
    w.set_search_sources({words_source("xz_baidu", baidu, "http://127.0.0.1/baidu"),
                          words_source("xz_360", so360, "http://127.0.0.1/360"),
                          words_source("xz_guge", relay, "http://127.0.0.1:8888/", false)});
    w.set_article_text(gbk(kWord + "，abcdefgh 12345678"));
    QVERIFY(check_and_wait(w));

    QCOMPARE(rows(w), 2);
    const int count = words.isEmpty() ? 0 : int(words.count('|') + 1);
    QCOMPARE(cell(w, 1, 2), QString::number(count));
    QCOMPARE(cell(w, 1, 3), words);
    QCOMPARE(cell(w, 1, 4), address);

    const QTableWidgetItem* count_item = w.result_grid().cell_item(1, 2);
    if (count > 0) {
        QCOMPARE(count_item->foreground().color(), QColor(0x80, 0x00, 0x80));
    } else {
        QCOMPARE(count_item->foreground().style(), Qt::NoBrush);  // the grid's default
    }
    QCOMPARE(w.result_grid().cell_item(1, 3)->foreground().color(), QColor(0xFF, 0x00, 0x00));
    QCOMPARE(control<QLineEdit>(w, "编辑框2")->text(), count > 0 ? "0%" : "100%");
}

void CheckTest::unchecked_segment_leaves_its_cells_empty() {
    // Segment "b" gets no answer; "a" and "c" are answered, without red words.
    MainWindow w;
    w.set_search_sources(
        {{"xz_baidu", [](const Text& segment, const checker::ThresholdReader&, TextList&) {
              return SourceReport{segment != "b", "http://127.0.0.1/"};
          }}});
    control<QLineEdit>(w, "编辑框3")->setText("1");
    w.set_article_text("abc");
    QVERIFY(check_and_wait(w));

    QCOMPARE(rows(w), 4);
    const QStringList counts{"0", "", "0"};
    for (int row = 1; row <= 3; ++row) {
        QCOMPARE(cell(w, row, 2), counts[row - 1]);
        QCOMPARE(cell(w, row, 3), "");
        QCOMPARE(cell(w, row, 4), "");
    }
    QCOMPARE(control<QLineEdit>(w, "编辑框2")->text(), "100%");
}

void CheckTest::marking_data() {
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("start");  // in the box's positions
    QTest::addColumn<int>("length");

    const QString filler = QString(40, u'甲');
    QTest::newRow("first occurrence only") << filler + kWord + filler + kWord << kWord << 40 << 7;
    QTest::newRow("after a character outside the BMP")
        << QStringLiteral("😀ab\r\n") + kWord + "x" << kWord << 5 << 7;
    QTest::newRow("across a line break")
        << QStringLiteral("规划图\r\n城市交通") << QStringLiteral("图\r\n城市") << 2 << 4;
    // Shift+Enter breaks a line inside its paragraph; the article reads it as CR LF too.
    QTest::newRow("across a line break typed with Shift+Enter")
        << QStringLiteral("规划图\u2028城市交通") << QStringLiteral("图\r\n城市") << 2 << 4;
}

void CheckTest::marking() {
    QFETCH(QString, article);
    QFETCH(QString, word);
    QFETCH(int, start);
    QFETCH(int, length);

    MainWindow w;
    w.set_search_sources({words_source("xz_baidu", {word}, "http://127.0.0.1/")});
    control<QLineEdit>(w, "编辑框3")->setText("1000");
    // As the user pastes it: a character outside code page 936 stays in the box.
    w.article_box().widget()->setPlainText(article);
    QVERIFY(check_and_wait(w));

    const QTextDocument* doc = w.article_box().widget()->document();
    const int end = checker::richedit_get_text_length(w.article_box());
    for (int p = 0; p < end; ++p) {
        if (doc->characterAt(p) == QChar::ParagraphSeparator ||
            doc->characterAt(p).isLowSurrogate()) {
            continue;  // a line break has no format of its own
        }
        const bool in_word = p >= start && p < start + length;
        const Fmt f = format_at(w, p);
        QVERIFY2(
            in_word ? is_red_word_format(f) : is_plain_format(f),
            qPrintable(
                QStringLiteral("position %1: %2 %3 pt").arg(p).arg(f.colour.name()).arg(f.points)));
    }
    // The selection stays on the last word marked.
    QCOMPARE(w.article_box().selection_start(), start);
    QCOMPARE(w.article_box().selection_end(), start + length);
}

void CheckTest::next_check_resets_marks() {
    MainWindow w;
    auto report = std::make_shared<std::atomic<bool>>(true);
    w.set_search_sources(
        {{"xz_baidu",
          [report](const Text& segment, const checker::ThresholdReader&, TextList& red_words) {
              if (report->load()) {
                  red_words.push_back(segment.substr(0, 14));
              }
              return SourceReport{true, {}};
          }}});
    w.set_article_text(gbk(kWord + "abc"));
    QVERIFY(check_and_wait(w));
    QVERIFY(is_red_word_format(format_at(w, 0)));

    report->store(false);
    QVERIFY(check_and_wait(w));
    for (int p = 0; p < 10; ++p) {
        QVERIFY(is_plain_format(format_at(w, p)));
    }
}

void CheckTest::state_during_check() {
    MainWindow w;
    auto gate = std::make_shared<Gate>();
    auto hold = std::make_shared<std::atomic<bool>>(false);
    w.set_search_sources(
        {{"xz_baidu", [gate, hold](const Text&, const checker::ThresholdReader&, TextList&) {
              if (hold->load()) {
                  gate->pass();
              }
              return SourceReport{true, {}};
          }}});
    w.set_article_text("abc");
    QVERIFY(check_and_wait(w));
    QCOMPARE(control<QLineEdit>(w, "编辑框1")->text(), "3");
    QCOMPARE(control<QLineEdit>(w, "编辑框2")->text(), "100%");

    hold->store(true);
    w.set_article_text("abcd");
    QSignalSpy finished(&w, &MainWindow::check_finished);
    QVERIFY(w.start_check());
    QTRY_COMPARE_WITH_TIMEOUT(gate->arrived(), 1, kLongWaitMs);

    QVERIFY(!control<QPushButton>(w, "按钮3")->isEnabled());
    QVERIFY(!control<QPushButton>(w, "按钮5")->isEnabled());
    for (const char* other : {"按钮1", "按钮2", "按钮4"}) {
        QVERIFY(control<QPushButton>(w, other)->isEnabled());
    }
    QTRY_COMPARE_WITH_TIMEOUT(rows(w), 2,
                              kLongWaitMs);  // the row being asked about shows its number and text
    QCOMPARE(cell(w, 1, 1), "abcd");
    QCOMPARE(control<QLineEdit>(w, "编辑框1")->text(), "3");  // the last check's figures
    QCOMPARE(control<QLineEdit>(w, "编辑框2")->text(), "100%");

    gate->release();
    QVERIFY2(finished.wait(kLongWaitMs), "the check did not finish within the long wait");
    QVERIFY(control<QPushButton>(w, "按钮3")->isEnabled());
    QVERIFY(control<QPushButton>(w, "按钮5")->isEnabled());
    QCOMPARE(control<QLineEdit>(w, "编辑框1")->text(), "4");
}

void CheckTest::second_start_is_refused() {
    // A rewriting service that would answer, so a rewrite that wrongly went ahead shows.
    test_support::LoopbackServer rewriter;
    rewriter->Post(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("xyz", "text/plain");
    });
    rewriter.start();
    checker::Settings settings;
    settings.rewrite_host = rewriter.host_port();
    MainWindow w(settings);
    auto calls = std::make_shared<std::atomic<int>>(0);
    w.set_search_sources(
        {{"xz_baidu", [calls](const Text&, const checker::ThresholdReader&, TextList&) {
              ++*calls;
              return SourceReport{true, {}};
          }}});
    control<QLineEdit>(w, "编辑框3")->setText("1");
    w.set_article_text("abc");

    QSignalSpy finished(&w, &MainWindow::check_finished);
    // The worker has not yet run a step: the buttons are still enabled.
    QVERIFY(w.start_check());
    QVERIFY(control<QPushButton>(w, "按钮3")->isEnabled());
    QVERIFY(!w.start_check());
    control<QPushButton>(w, "按钮3")->click();
    control<QPushButton>(w, "按钮5")->click();
    QVERIFY2(finished.wait(kLongWaitMs), "the check did not finish within the long wait");
    QVERIFY(!w.check_running());  // no second check behind the first
    QCOMPARE(finished.count(), 1);
    QCOMPARE(calls->load(), 3);  // one check: one call per segment
    QCOMPARE(rows(w), 4);
    QCOMPARE(rewriter.request_count(), std::size_t(0));
    QCOMPARE(w.article_text(), "abc");
}

void CheckTest::user_edits_during_check() {
    MainWindow w;
    auto gate = std::make_shared<Gate>();
    auto so360_calls = std::make_shared<std::atomic<int>>(0);
    w.set_search_sources(
        {{"xz_baidu",
          [gate](const Text& segment, const checker::ThresholdReader&, TextList& red_words) {
              if (gate->arrived() == 0) {
                  gate->pass();
              }
              if (segment.find(gbk(kWord)) != Text::npos) {
                  red_words.push_back(gbk(kWord));
              }
              return SourceReport{true, {}};
          }},
         {"xz_360", [so360_calls](const Text&, const checker::ThresholdReader&, TextList&) {
              ++*so360_calls;
              return SourceReport{true, {}};
          }}});
    const QString original = kWord + QString(40, u'乙');  // two segments of 36 and 11
    w.set_article_text(gbk(original));
    QSignalSpy finished(&w, &MainWindow::check_finished);
    QVERIFY(w.start_check());
    QTRY_COMPARE_WITH_TIMEOUT(gate->arrived(), 1, kLongWaitMs);

    // The user pastes other text and unticks 360 while segment 1 is being asked about.
    w.set_article_text(gbk(QStringLiteral("全新的文字")));
    control<QCheckBox>(w, "xz_360")->setChecked(false);
    gate->release();
    QVERIFY2(finished.wait(kLongWaitMs), "the check did not finish within the long wait");

    QCOMPARE(rows(w), 3);  // the segments of the text that was read
    QCOMPARE(cell(w, 1, 1), original.left(36));
    QCOMPARE(cell(w, 1, 3), kWord);
    QCOMPARE(so360_calls->load(), 0);
    QCOMPARE(control<QLineEdit>(w, "编辑框1")->text(), "5");  // the text in the box now
    QCOMPARE(w.article_text(), gbk(QStringLiteral("全新的文字")));
    for (int p = 0; p < 5; ++p) {
        QVERIFY(!is_red_word_format(format_at(w, p)));  // the word is no longer there
    }
}

void CheckTest::close_while_request_hangs() {
    test_support::SilentServer server;
    const Text url = server.url("/s?q=");
    MainWindow w;
    w.set_search_sources(
        {{"xz_baidu", [url](const Text& segment, const checker::ThresholdReader&, TextList&) {
              web::RequestOptions options;
              options.timeout = 60;  // only the close can end it in time
              web::http_request_winhttp(url + segment, options);
              return SourceReport{false, {}};
          }}});
    w.set_article_text("abc");
    w.show();
    QVERIFY(w.start_check());
    QTRY_VERIFY_WITH_TIMEOUT(server.accepted() >= 1, kLongWaitMs);

    // The request is cut off and the worker waited for; nothing is left running.
    const QString closed = close_promptly(w);
    QVERIFY2(closed.isEmpty(), qPrintable(closed));
    QVERIFY(!w.check_running());
    QVERIFY(!platform::transfers_aborted());
}

void CheckTest::close_right_after_start() {
    // The worker is then usually waiting for the window's thread, which is busy closing.
    for (int i = 0; i < 25; ++i) {
        auto w = std::make_unique<MainWindow>();
        w->set_search_sources({words_source("xz_baidu", {"abc"}, "http://127.0.0.1/")});
        control<QLineEdit>(*w, "编辑框3")->setText("1");
        w->set_article_text(gbk(article80()));
        w->show();
        QVERIFY(w->start_check());
        if (i % 2 == 0) {
            QVERIFY(w->close());
            QVERIFY(!w->check_running());
        }
        w.reset();  // an odd round destroys the window with the check still running
    }
}

QTEST_MAIN(CheckTest)
#include "tst_check.moc"
