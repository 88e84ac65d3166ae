// Marking the red words at the end of a check: the one-pass marking must leave exactly
// the formats and the selection that searching every word from position 0 and marking it
// there leaves.
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <atomic>
#include <memory>

#include "checker/check/search_sources.h"
#include "checker/window/input_mirror.h"
#include "checker/window/window_call_queue.h"
#include "checker/window/window_check_controls.h"
#include "tests/checker/window/window_fixture.h"
#include "web/text_utils.h"

using namespace fixture;
using checker::SourceReport;

namespace {

struct FormatRun {
    int start;
    int end;
    QTextCharFormat format;
};

// The box's character formats, line breaks included, as runs of one format.
QList<FormatRun> format_runs(const QTextDocument* doc) {
    QList<FormatRun> runs;
    const auto add = [&runs](int at, int length, const QTextCharFormat& format) {
        if (!runs.isEmpty() && runs.back().end == at && runs.back().format == format) {
            runs.back().end += length;
        } else {
            runs.append({at, at + length, format});
        }
    };
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            add(fragment.position(), fragment.length(), fragment.charFormat());
        }
        if (block.next().isValid()) {
            // The break after a block carries the next block's character format.
            add(block.position() + block.length() - 1, 1, block.next().charFormat());
        }
    }
    return runs;
}

// How the window marked before: each word searched from position 0 and marked there.
void mark_word_by_word(checker::ArticleBox& box, TextList words) {
    web::sort_by_byte_length(words);
    for (const Text& word : words) {
        const int position = checker::richedit_find_text(box, word);
        if (position >= 0) {
            box.set_selection_start(position);
            box.set_selection_length(web::char_count(word));
            checker::richedit_set_selection_charformat(box, checker::red_word_char_format());
        }
    }
}

// Chinese text from a small alphabet, so that short words recur and overlap, with a line
// break every 47 characters; and words cut from it (some across a break, inside one
// another or overlapping) plus a few that it lacks.
QString long_article(int characters) {
    const QString alphabet = QStringLiteral("城市交通规划图书馆");
    QString s;
    unsigned state = 7;
    for (int i = 1; i <= characters; ++i) {
        state = state * 1103515245u + 12345u;
        s += i % 47 == 0 ? QStringLiteral("\r\n") : QString(alphabet.at((state >> 16) % 9));
    }
    return s;
}

QStringList words_from(const QString& article, int count) {
    QStringList words;
    unsigned state = 11;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        const int at = static_cast<int>((state >> 8) % static_cast<unsigned>(article.size()));
        const int length = 2 + static_cast<int>((state >> 4) % 15);
        QString word = article.mid(at, length);
        if (word.startsWith(QLatin1Char('\n')) || word.endsWith(QLatin1Char('\r'))) {
            continue;  // half a line break is no word of the article
        }
        words.append(i % 97 == 0 ? word + QStringLiteral("乙") : word);
    }
    words.removeDuplicates();
    return words;
}

}  // namespace

class MarkingTest : public QObject {
    Q_OBJECT

  private slots:
    void same_as_word_by_word_data();
    void same_as_word_by_word();
    void text_edited_between_turns();
    void caret_and_view_stay_data();
    void caret_and_view_stay();
};

void MarkingTest::same_as_word_by_word_data() {
    QTest::addColumn<QString>("article");
    QTest::addColumn<int>("segment_length");  // every segment reports all the words
    QTest::addColumn<QStringList>("words");

    const QString city = QStringLiteral("城市交通规划图书馆");
    QTest::newRow("overlapping words")
        << city + city << 1000
        << QStringList{QStringLiteral("交通规划图"), QStringLiteral("城市交通规"),
                       QStringLiteral("图书馆城")};
    QTest::newRow("words inside one another")
        << city << 1000
        << QStringList{QStringLiteral("城市交通规划图"), QStringLiteral("交通规"),
                       QStringLiteral("规"), QStringLiteral("规划")};
    QTest::newRow("a word repeated in the text and in the list")
        << city + city + city << 9 << QStringList{QStringLiteral("规划图")};
    QTest::newRow("a word whose start occurs earlier on its own")
        << QStringLiteral("城市交城市交城市交通馆") << 1000
        << QStringList{QStringLiteral("城市交通"), QStringLiteral("交通馆")};
    QTest::newRow("a word only after the others")
        << QStringLiteral("城市交通规划城市图书馆") << 1000
        << QStringList{QStringLiteral("城市"), QStringLiteral("城市图书"), QStringLiteral("交通")};
    QTest::newRow("across a line break")
        << QStringLiteral("规划图\r\n城市交通") << 1000
        << QStringList{QStringLiteral("图\r\n城市"), QStringLiteral("城市交通")};
    QTest::newRow("across a line break typed with Shift+Enter")
        << QStringLiteral("规划图\u2028城市交通") << 1000
        << QStringList{QStringLiteral("图\r\n城市")};
    QTest::newRow("a word that does not occur")
        << city << 1000 << QStringList{QStringLiteral("规划"), QStringLiteral("乙丙丁")};
    QTest::newRow("no word occurs: the selection stays")
        << city << 1000 << QStringList{QStringLiteral("乙丙丁")};
    QTest::newRow("after a character outside the BMP")
        << QStringLiteral("😀ab\r\n城市交通x城市") << 1000
        << QStringList{QStringLiteral("城市交通"), QStringLiteral("通x城")};

    const QString article = long_article(100000);
    QTest::newRow("100,000 characters") << article << 100000 << words_from(article, 12000);
}

void MarkingTest::same_as_word_by_word() {
    QFETCH(QString, article);
    QFETCH(int, segment_length);
    QFETCH(QStringList, words);

    TextList texts;
    for (const QString& w : words) {
        texts.push_back(gbk(w));
    }
    auto segments = std::make_shared<std::atomic<int>>(0);
    MainWindow w;
    w.set_search_sources(
        {{"xz_baidu",
          [texts, segments](const Text&, const checker::ThresholdReader&, TextList& red_words) {
              ++*segments;
              red_words.insert(red_words.end(), texts.begin(), texts.end());
              return SourceReport{true, "http://127.0.0.1/"};
          }}});
    control<QLineEdit>(w, "编辑框3")->setText(QString::number(segment_length));
    w.article_box().widget()->setPlainText(article);
    QVERIFY(check_and_wait(w));

    MainWindow reference;
    reference.article_box().widget()->setPlainText(article);
    reference.reset_article_format();
    TextList all;
    for (int i = 0; i < segments->load(); ++i) {
        all.insert(all.end(), texts.begin(), texts.end());
    }
    mark_word_by_word(reference.article_box(), all);

    const QList<FormatRun> got = format_runs(w.article_box().widget()->document());
    const QList<FormatRun> want = format_runs(reference.article_box().widget()->document());
    for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i) {
        QVERIFY2(got[i].start == want[i].start && got[i].end == want[i].end &&
                     got[i].format == want[i].format,
                 qPrintable(QStringLiteral("run %1: [%2, %3) %4 pt, want [%5, %6) %7 pt")
                                .arg(i)
                                .arg(got[i].start)
                                .arg(got[i].end)
                                .arg(got[i].format.fontPointSize())
                                .arg(want[i].start)
                                .arg(want[i].end)
                                .arg(want[i].format.fontPointSize())));
    }
    QCOMPARE(got.size(), want.size());
    QCOMPARE(w.article_box().selection_start(), reference.article_box().selection_start());
    QCOMPARE(w.article_box().selection_end(), reference.article_box().selection_end());
}

// The user may edit the article between two turns of a marking: the words after the edit
// are found in the text as it is then, as the word-by-word search found them.
void MarkingTest::text_edited_between_turns() {
    const QString article = QStringLiteral("城市交通规划图书馆城市交通");
    const TextList words = {gbk(QStringLiteral("城市")), gbk(QStringLiteral("图书")),
                            gbk(QStringLiteral("交通规划"))};
    const auto edit = [](MainWindow& w) {
        QTextCursor(w.article_box().widget()->document()).insertText(QStringLiteral("交通"));
    };
    const checker::CharFormat red = checker::red_word_char_format();

    MainWindow w;
    w.article_box().widget()->setPlainText(article);
    checker::WindowCallQueue calls(nullptr);
    checker::WindowCheckControls controls(w, calls, std::make_shared<checker::InputMirror>());
    QCOMPARE(controls.mark_red_words(words, 0, red), std::optional<std::size_t>(words.size()));
    edit(w);
    // As the turn after the first word would go on.
    QCOMPARE(controls.mark_red_words(words, 1, red), std::optional<std::size_t>(words.size()));

    MainWindow reference;
    reference.article_box().widget()->setPlainText(article);
    mark_word_by_word(reference.article_box(), words);
    edit(reference);
    mark_word_by_word(reference.article_box(), TextList(words.begin() + 1, words.end()));

    const QList<FormatRun> got = format_runs(w.article_box().widget()->document());
    const QList<FormatRun> want = format_runs(reference.article_box().widget()->document());
    QCOMPARE(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].start, want[i].start);
        QCOMPARE(got[i].end, want[i].end);
        QVERIFY(got[i].format == want[i].format);
    }
    QCOMPARE(w.article_box().selection_start(), reference.article_box().selection_start());
    QCOMPARE(w.article_box().selection_end(), reference.article_box().selection_end());
}

void MarkingTest::caret_and_view_stay_data() {
    QTest::addColumn<int>("anchor_line");
    QTest::addColumn<int>("position_line");
    QTest::addColumn<QString>("view");  // "top", "middle" or "bottom"

    QTest::newRow("caret in the middle, view at the top") << 150 << 150 << "top";
    QTest::newRow("selection made backwards, view at the bottom") << 151 << 149 << "bottom";
    QTest::newRow("caret on a marked word, view in the middle") << 0 << 0 << "middle";
}

// The program marks through a selection of its own: the user's caret, selection and view
// stay where the user left them, though the marked words stand far from them.
void MarkingTest::caret_and_view_stay() {
    QFETCH(int, anchor_line);
    QFETCH(int, position_line);
    QFETCH(QString, view);

    constexpr int kLines = 300;
    const auto line = [](int i) {
        return QStringLiteral("第%1行城市交通").arg(i, 3, 10, QChar(u'0'));
    };
    QStringList lines;
    for (int i = 0; i < kLines; ++i) {
        lines.append(line(i));
    }
    // The first and the last line are red.
    const TextList words = {gbk(line(0)), gbk(line(kLines - 1))};
    // A place inside line i: every line has the same length, plus one for its break.
    const auto inside = [&](int i) { return i * static_cast<int>(line(0).size() + 1) + 2; };

    MainWindow w;
    w.set_search_sources(
        {{"xz_baidu", [words](const Text&, const checker::ThresholdReader&, TextList& red_words) {
              red_words.insert(red_words.end(), words.begin(), words.end());
              return SourceReport{true, "http://127.0.0.1/"};
          }}});
    control<QLineEdit>(w, "编辑框3")->setText("100000");
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QPlainTextEdit* edit = w.article_box().widget();
    edit->setPlainText(lines.join(QLatin1Char('\n')));
    edit->setFocus();
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(inside(anchor_line));
    cursor.setPosition(inside(position_line), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    QScrollBar* scroll = edit->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    scroll->setValue(view == "top"      ? 0
                     : view == "bottom" ? scroll->maximum()
                                        : scroll->maximum() / 2);
    const int top = scroll->value();
    const int anchor = edit->textCursor().anchor();
    const int position = edit->textCursor().position();

    QVERIFY(check_and_wait(w));

    // The words were marked, so the program did select them.
    for (int i : {0, kLines - 1}) {
        QTextCursor at(edit->document());
        at.setPosition(inside(i));
        QVERIFY2(at.charFormat().foreground().color() == QColor(255, 0, 0),
                 qPrintable(QStringLiteral("line %1 is not marked").arg(i)));
    }
    QCOMPARE(edit->textCursor().anchor(), anchor);
    QCOMPARE(edit->textCursor().position(), position);
    QCOMPARE(scroll->value(), top);
}

QTEST_MAIN(MarkingTest)
#include "tst_marking.moc"
