// The window itself on the offscreen platform: layout and defaults, the three small
// actions through the real clipboard, the grid and the double-click.
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QThread>
#include <QUrl>

#include <memory>
#include <thread>

#include "checker/window/article_edit.h"
#include "checker/window/program_entry.h"
#include "platform/do_events.h"
#include "tests/checker/window/window_fixture.h"

using namespace fixture;

// Receives what the window hands to the browser instead of a browser.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    // Every URL the window asked the desktop services to open, in call order; the double-click
    // tests clear it first and then check its size and its first entry.
    QList<QUrl> opened;
  public slots:
    // Qt calls this slot by the name given in MainWindowTest::initTestCase, so it must stay a slot
    // named open that takes one const QUrl&.
    void open(const QUrl& url) { opened.append(url); }
};

// Stands in for the grid's style: keeps the text the grid hands over for each cell it
// paints, and paints nothing, so a cell the grid failed to cut costs no layout.
class CellTextRecorder : public QProxyStyle {
  public:
    // One record per item paint: the model index the view was painting and the text it put into
    // the style option for it.
    struct Painted {
        QModelIndex index;
        QString text;
    };
    // Mutable because drawControl is a const override and still has to append; it grows over one
    // grab and is read after it.
    mutable QList<Painted> painted;

    // Only item-view cells whose option casts to QStyleOptionViewItem are recorded and left
    // unpainted; every other element, such as headers and frames, goes to the base style.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_ItemViewItem) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
                painted.append({item->index, item->text});
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// Qt Test runs each private slot as a test; a slot named X_data fills the rows that X then reads
// with QFETCH, once per row.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();

    void controls_data();
    void controls();
    void window_and_defaults();
    void tab_order();
    void grid_operations();
    void grid_cell_paints_its_start_data();
    void grid_cell_paints_its_start();
    void article_line_breaks();
    void selection_shows_only_with_focus();
    void paste_in_data();
    void paste_in();
    void zero_characters_never_enter_data();
    void zero_characters_never_enter();
    void wrap_mode_data();
    void wrap_mode();
    void wrap_mode_follows_edits();
    void clear_keeps_results();
    void copy_out_data();
    void copy_out();
    void double_click_data();
    void double_click();
    void double_click_without_current_row();
    void event_pump_runs_on_window_thread_only();
    void screenshot();

  private:
    // Lives as long as the test object, so the URL handlers registered in initTestCase stay valid
    // through every test until cleanupTestCase removes them.
    UrlRecorder recorder_;
    // The list includes schemes the window must refuse as well as the two it opens, so any open
    // attempt with one of them lands in recorder_ and the tests can count it.
    const QStringList schemes_{"http", "https", "file", "mailto", "javascript", "ftp"};
};

// Runs once before the first test and routes QDesktopServices::openUrl for each listed scheme to
// recorder_.
void MainWindowTest::initTestCase() {
    for (const QString& scheme : schemes_) {
        QDesktopServices::setUrlHandler(scheme, &recorder_, "open");
    }
}

// Runs once after the last test and removes the handlers, so none of them points at recorder_ any
// longer.
void MainWindowTest::cleanupTestCase() {
    for (const QString& scheme : schemes_) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

// One row per control: object name, class name, the object name of its direct parent, its geometry
// within that parent, and the text it shows.
void MainWindowTest::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");

    // The control's name serves both as the row tag and as the name column, so a failure report
    // names the control.
    const auto row = [](const char* name, const char* kind, const char* parent, QRect place,
                        const QString& text) {
        QTest::newRow(name) << QString::fromUtf8(name) << kind << QString::fromUtf8(parent) << place
                            << text;
    };
    row("分组框1", "QGroupBox", "MainWindow", {8, 8, 848, 272},
        QStringLiteral("请将文章粘贴到这里，标题可以放到第一行"));
    // The geometry is relative to the parent: this box sits at 8,16 inside 分组框1, not inside the
    // window.
    row("txtDataZ", "checker::ArticleEdit", "分组框1", {8, 16, 832, 248}, "");
    row("分组框2", "QGroupBox", "MainWindow", {8, 280, 848, 48}, QStringLiteral("检测源设置"));
    row("xz_baidu", "QCheckBox", "分组框2", {9, 22, 47, 16}, QStringLiteral("百度"));
    row("xz_guge", "QCheckBox", "分组框2", {72, 22, 47, 16}, QStringLiteral("谷歌"));
    row("xz_360", "QCheckBox", "分组框2", {136, 22, 47, 16}, "360");
    row("xz_sogou", "QCheckBox", "分组框2", {192, 22, 47, 16}, QStringLiteral("搜狗"));
    row("xz_shenma", "QCheckBox", "分组框2", {256, 22, 47, 16}, QStringLiteral("神马"));
    row("xz_weixin", "QCheckBox", "分组框2", {312, 22, 47, 16}, QStringLiteral("微信"));
    row("标签1", "QLabel", "分组框2", {376, 16, 80, 24}, QStringLiteral("段落分割字数:"));
    row("编辑框3", "QLineEdit", "分组框2", {456, 16, 32, 24}, "36");
    row("标签4", "QLabel", "分组框2", {496, 16, 80, 24}, QStringLiteral("飘红计数字数:"));
    row("编辑框4", "QLineEdit", "分组框2", {576, 16, 32, 24}, "6");
    row("按钮2", "QPushButton", "MainWindow", {8, 333, 80, 32}, QStringLiteral("清空文本"));
    row("按钮1", "QPushButton", "MainWindow", {96, 333, 80, 32}, QStringLiteral("复制进来"));
    row("按钮3", "QPushButton", "MainWindow", {184, 333, 80, 32}, QStringLiteral("开始检测"));
    row("按钮5", "QPushButton", "MainWindow", {272, 333, 80, 32}, QStringLiteral("伪原创后检测"));
    row("按钮4", "QPushButton", "MainWindow", {358, 333, 80, 32}, QStringLiteral("拷贝出去"));
    row("标签2", "QLabel", "MainWindow", {446, 341, 56, 16}, QStringLiteral("文章字数:"));
    row("编辑框1", "QLineEdit", "MainWindow", {505, 337, 56, 24}, "");
    row("标签3", "QLabel", "MainWindow", {566, 341, 72, 16}, QStringLiteral("文章原创度:"));
    row("编辑框2", "QLineEdit", "MainWindow", {637, 337, 81, 24}, "");
    // The table fits none of the casts in controls, so its shown text stays empty and matches the
    // empty string here.
    row("高级表格1", "QTableWidget", "MainWindow", {8, 373, 848, 272}, "");
}

void MainWindowTest::controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, place);
    QFETCH(QString, text);

    // The window is shown because isVisible stays false until every ancestor is shown.
    MainWindow w;
    w.show();
    auto* widget = w.findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->metaObject()->className(), kind);
    // parentWidget is the direct parent, which is why place in the data rows is given relative to
    // it.
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), place);
    QVERIFY(widget->isVisible());

    // QGroupBox is tried first; check boxes and push buttons both pass the QAbstractButton cast
    // and report their button text.
    QString shown;
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        shown = box->title();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        shown = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        shown = label->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        shown = edit->text();
    } else if (auto* article = qobject_cast<QPlainTextEdit*>(widget)) {
        shown = article->toPlainText();
    }
    QCOMPARE(shown, text);
}

void MainWindowTest::window_and_defaults() {
    MainWindow w;
    w.show();
    QCOMPARE(w.size(), QSize(870, 679));
    // A minimum size equal to the maximum size fixes the window at 870 by 679.
    QCOMPARE(w.minimumSize(), w.maximumSize());  // no resizing
    // The frame, title bar included, is centred in the screen's available area.
    QCOMPARE(w.frameGeometry().center(), w.screen()->availableGeometry().center());
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!w.windowIcon().isNull());
    const checker::Settings settings;
    // The title has to begin with the product name followed by " 1.3 【", contain the maker site,
    // and end with "】".
    QVERIFY(w.windowTitle().startsWith(QString::fromStdString(settings.product_name) + " 1.3 【"));
    QVERIFY(w.windowTitle().contains(QString::fromStdString(settings.maker_site)));
    QVERIFY(w.windowTitle().endsWith(QStringLiteral("】")));

    // Exactly six check boxes, and each one starts ticked.
    QCOMPARE(w.findChildren<QCheckBox*>().size(), 6);
    for (auto* box : w.findChildren<QCheckBox*>()) {
        QVERIFY(box->isChecked());
    }
    // Both result figure boxes start disabled and empty; tab_order relies on their being disabled.
    for (const char* figure : {"编辑框1", "编辑框2"}) {
        QVERIFY(!control<QLineEdit>(w, figure)->isEnabled());
        QVERIFY(control<QLineEdit>(w, figure)->text().isEmpty());
    }
    auto* article = control<QPlainTextEdit>(w, "txtDataZ");
    QCOMPARE(article->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(article->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(article->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Only the header row, with its texts and the column widths.
    QCOMPARE(rows(w), 1);
    // The grid counts five columns where the table widget has four, because the grid's column 0 is
    // the table's vertical header.
    QCOMPARE(w.result_grid().column_count(), 5);
    const QStringList headers{QStringLiteral("编号"), QStringLiteral("段落 - (双击表格打开网址)"),
                              QStringLiteral("飘红数"), QStringLiteral("飘红词"), ""};
    auto* table = control<QTableWidget>(w, "高级表格1");
    // widths[0] is the vertical header's width and widths[c] for c ≥ 1 is table column c-1; for c
    // = 1 that is columnWidth(0) = 450.
    const QList<int> widths{30, 450, 45, 300, 450};
    for (int c = 0; c < 5; ++c) {
        // Row 0 of the grid is the header row, so cell(w, 0, c) returns the header text of grid
        // column c.
        QCOMPARE(cell(w, 0, c), headers[c]);
        QCOMPARE(c == 0 ? table->verticalHeader()->width() : table->columnWidth(c - 1), widths[c]);
    }
    QCOMPARE(table->horizontalHeader()->height(), 24);
    // Rows are 24 pixels high; double_click aims at half of that height to hit the middle of a
    // row's number.
    QCOMPARE(table->verticalHeader()->defaultSectionSize(), 24);
}

void MainWindowTest::tab_order() {
    MainWindow w;
    w.show();
    // Focus only follows Tab in an active window, so the test waits for activation before pressing
    // anything.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Starting in the article box means the first Tab lands on the first check box, and the last
    // Tab must wrap back here, which shows the chain is closed.
    control<QWidget>(w, "txtDataZ")->setFocus();
    // The figure boxes are disabled and so skipped.
    const QStringList order{"xz_baidu",  "xz_guge", "xz_360",  "xz_sogou",  "xz_shenma",
                            "xz_weixin", "编辑框3", "编辑框4", "按钮2",     "按钮1",
                            "按钮3",     "按钮5",   "按钮4",   "高级表格1", "txtDataZ"};
    for (const QString& next : order) {
        // Each Tab goes to whichever widget holds focus now, so each step begins where the
        // previous one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
}

void MainWindowTest::grid_operations() {
    MainWindow w;
    checker::ResultGrid& grid = w.result_grid();
    // Row 0 is the header, so grid_insert_row returns 1 through 100 in turn, and column 2 of each
    // row holds its own number.
    for (int i = 1; i <= 100; ++i) {
        QCOMPARE(checker::grid_insert_row(grid, std::to_string(i)), i);
        QVERIFY(checker::grid_set_cell_data(grid, i, 2, i));
    }
    QCOMPARE(cell(w, 100, 0), "100");
    QCOMPARE(cell(w, 7, 2), "7");
    // Rows run 0 to 100 and columns 0 to 4, so row 101, column 5 and row -1 are refused; so are a
    // negative width and a row count of zero.
    QVERIFY(!checker::grid_set_cell_data(grid, 101, 1, Text("x")));
    QVERIFY(!checker::grid_set_cell_data(grid, 1, 5, Text("x")));
    QVERIFY(!checker::grid_get_cell_data(grid, -1, 0));
    QVERIFY(!checker::grid_get_cell_data(grid, 1, 5));
    QVERIFY(!checker::grid_set_column_width(grid, 5, 10));
    QVERIFY(!checker::grid_set_column_width(grid, 1, -1));
    QVERIFY(!grid.set_row_count(0));
    // None of the refused calls changed anything: the grid still holds the header row and the 100
    // inserted rows.
    QCOMPARE(rows(w), 101);

    // Resetting leaves only the header row and restores the header texts and the column widths.
    w.reset_result_grid();
    QCOMPARE(rows(w), 1);
    QCOMPARE(cell(w, 0, 0), QStringLiteral("编号"));
    QCOMPARE(cell(w, 0, 4), "");
    // Table column 0 is grid column 1, whose width goes back to 450.
    QCOMPARE(control<QTableWidget>(w, "高级表格1")->columnWidth(0), 450);
}

void MainWindowTest::grid_cell_paints_its_start_data() {
    QTest::addColumn<QString>("text");
    // The limit is 4096 UTF-16 units. With 4095 'a's, unit 4096 would be the high half of the
    // first pair, so the cut falls at 4095. With 4094 'a's, the pair fills units 4095 and 4096 and
    // all 4096 units are kept.
    QTest::addColumn<int>("painted");  // how many of its first characters

    constexpr int kMiB = 1 << 20;
    // One emoji is a surrogate pair of two UTF-16 units, so kMiB / 2 pairs make 1 MiB of units
    // after the prefix.
    const QString pair = QStringLiteral("😀");
    QTest::newRow("4,096 characters, whole") << QString(4096, u'中') << 4096;
    QTest::newRow("1 MiB of text") << QString(kMiB, u'中') << 4096;
    QTest::newRow("1 MiB, a pair across the cut")
        << QString(4095, u'a') + pair.repeated(kMiB / 2) << 4095;
    QTest::newRow("1 MiB, a pair just inside the cut")
        << QString(4094, u'a') + pair.repeated(kMiB / 2) << 4096;
}

// Qt lays out the whole text of a cell before it elides it: a long segment would cost time
// on every repaint without a character more on the screen.
void MainWindowTest::grid_cell_paints_its_start() {
    QFETCH(QString, text);
    QFETCH(int, painted);

    MainWindow w;
    w.show();
    checker::ResultGrid& grid = w.result_grid();
    QCOMPARE(checker::grid_insert_row(grid, "1"), 1);
    // The text is set on the item directly, so the paint-time cut is the only thing between it and
    // the view.
    grid.cell_item(1, 1)->setText(text);
    CellTextRecorder style;
    // grab paints the view synchronously through the recording style. The style is then removed
    // before the local object is destroyed, so the view no longer refers to it.
    grid.widget()->setStyle(&style);
    grid.widget()->grab();
    grid.widget()->setStyle(nullptr);

    // Grid row 1, column 1 is model index (0, 0): grid row 0 is the horizontal header and grid
    // column 0 is the vertical header.
    const QModelIndex cell_index = grid.widget()->model()->index(0, 0);
    int seen = 0;
    // The grab may paint the cell more than once; every paint must carry the same cut text.
    for (const CellTextRecorder::Painted& p : style.painted) {
        if (p.index != cell_index) {
            continue;
        }
        ++seen;
        QCOMPARE(p.text.size(), painted);
        QVERIFY(p.text == text.left(painted));
        // The kept text never ends with the high half of a surrogate pair.
        QVERIFY(!p.text.back().isHighSurrogate());
    }
    // This guards against the loop passing because it checked nothing.
    QVERIFY2(seen > 0, "the cell was not painted");
    // Only what is painted is cut; the item keeps the whole text.
    QCOMPARE(grid.cell_item(1, 1)->text(), text);  // the cell keeps its whole text
}

void MainWindowTest::article_line_breaks() {
    MainWindow w;
    w.set_article_text(gbk(QStringLiteral("中a\r\nb\r\n")));
    // A line break is one position of the box.
    QCOMPARE(checker::richedit_get_text_length(w.article_box()), 5);
    QCOMPARE(w.article_text(), gbk(QStringLiteral("中a\r\nb\r\n")));
    QCOMPARE(checker::richedit_find_text(w.article_box(), "b\r\n"), 3);
    // The default search matches case, so "B" is not found; with false as the fourth argument it
    // matches b at 3.
    QCOMPARE(checker::richedit_find_text(w.article_box(), "B"), -1);
    QCOMPARE(checker::richedit_find_text(w.article_box(), "B", 0, false), 3);

    // Shift+Enter breaks the line inside its paragraph: still one CR LF, one position.
    w.set_article_text("ab");
    auto* edit = control<QPlainTextEdit>(w, "txtDataZ");
    edit->moveCursor(QTextCursor::Start);
    QTest::keyClick(edit, Qt::Key_Right);
    // The cursor sits between a and b, so the break lands there and the article reads a, a break,
    // then b.
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(w.article_text(), "a\r\nb");
    QCOMPARE(checker::richedit_get_text_length(w.article_box()), 3);
    QCOMPARE(checker::richedit_find_text(w.article_box(), "a\r\nb"), 0);
}

void MainWindowTest::selection_shows_only_with_focus() {
    MainWindow w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* article = control<QPlainTextEdit>(w, "txtDataZ");
    w.set_article_text("selected text");
    article->setFocus();
    QTextCursor cursor = article->textCursor();
    cursor.setPosition(0);
    // This selects positions 0 to 8, the word "selected".
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    article->setTextCursor(cursor);

    control<QWidget>(w, "编辑框3")->setFocus();
    // With focus elsewhere the selection is gone from the cursor itself, not merely hidden in the
    // drawing.
    QVERIFY(!article->textCursor().hasSelection());
    article->setFocus();
    // Focus coming back restores the same selection.
    QCOMPARE(article->textCursor().selectedText(), "selected");

    // Hiding and showing the selection moves neither the view nor a click: the user
    // reads further down, looks elsewhere and clicks back into the text.
    QString lines;
    for (int i = 0; i < 200; ++i) {
        lines += QStringLiteral("line %1\n").arg(i);
    }
    article->setPlainText(lines);
    cursor = article->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    // A selection at the very top of the text, while the view is then scrolled to the bottom.
    article->setTextCursor(cursor);
    QScrollBar* scroll = article->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    const int bottom = scroll->value();
    QVERIFY(bottom > 0);
    control<QWidget>(w, "编辑框3")->setFocus();
    // Dropping the selection on focus loss must not scroll back to it.
    QCOMPARE(scroll->value(), bottom);
    const QPoint at = article->viewport()->rect().center();
    // The expected position is taken before the click, from the same view state the click will
    // meet.
    const int clicked = article->cursorForPosition(at).position();
    QTest::mouseClick(article->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(article->hasFocus());
    QCOMPARE(scroll->value(), bottom);
    // The click places the cursor where it was pressed; restoring the selection on focus-in does
    // not override the click or move the view.
    QCOMPARE(article->textCursor().position(), clicked);
}

void MainWindowTest::paste_in_data() {
    QTest::addColumn<bool>("has_text");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("article");
    // A single LF on the clipboard becomes CR LF in the article text.
    QTest::newRow("text") << true << QStringLiteral("标题\n正文 text") << "标题\r\n正文 text";
    QTest::newRow("empty text") << true << ""
                                << "";
    // A clipboard without text also leaves the article empty, replacing the old text.
    QTest::newRow("no text on the clipboard") << false << ""
                                              << "";
    QTest::newRow("zero characters dropped")
        << true << QString::fromUtf16(u"\0标题\0正文\0", 7) << QStringLiteral("标题正文");
}

void MainWindowTest::paste_in() {
    QFETCH(bool, has_text);
    QFETCH(QString, clipboard);
    QFETCH(QString, article);

    if (has_text) {
        QGuiApplication::clipboard()->setText(clipboard);
    } else {
        auto data = std::make_unique<QMimeData>();
        // The clipboard holds only binary data, with no text format.
        data->setData("application/octet-stream", QByteArray("\x01\x02", 2));
        // setMimeData takes ownership, so the unique_ptr gives it up.
        QGuiApplication::clipboard()->setMimeData(data.release());
    }
    MainWindow w;
    // An old article is set so that each row shows the button replaces it, even with an empty or
    // text-free clipboard.
    w.set_article_text("old article");
    control<QPushButton>(w, "按钮1")->click();
    QCOMPARE(w.article_text(), gbk(article));
}

void MainWindowTest::zero_characters_never_enter_data() {
    QTest::addColumn<QString>("route");
    QTest::newRow("paste shortcut") << "paste";
    QTest::newRow("typing") << "key";
    QTest::newRow("input method") << "input method";
    QTest::newRow("drop") << "drop";
}

// What the box shows is what the program reads and sends: a zero character would cut
// the article short on its way out.
void MainWindowTest::zero_characters_never_enter() {
    QFETCH(QString, route);
    // Four UTF-16 units: x, a zero, 中, a zero; only x and 中 may reach the box.
    const QString incoming = QString::fromUtf16(u"x\0中\0", 4);

    MainWindow w;
    w.show();
    w.set_article_text("ab");
    auto* edit = control<QPlainTextEdit>(w, "txtDataZ");
    edit->setFocus();
    // The cursor goes to the end, so every route appends to "ab", which gives "abx中".
    edit->moveCursor(QTextCursor::End);
    if (route == "paste") {
        QGuiApplication::clipboard()->setText(incoming);
        QTest::keySequence(edit, QKeySequence::Paste);
    } else if (route == "key") {
        // A key press whose text carries the whole string, as a keyboard event may carry several
        // characters.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, incoming);
        QApplication::sendEvent(edit, &key);
    } else if (route == "drop") {
        // Dragged in from another program, let go at the end of the text.
        QMimeData data;
        data.setText(incoming);
        const QPoint at = edit->cursorRect().center();
        // Each event must be accepted; otherwise the missing zeros could just mean the drop was
        // ignored.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit->viewport(), &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit->viewport(), &drop);
        QVERIFY(drop.isAccepted());
    } else {
        QInputMethodEvent commit;
        // Inserted as the commit of a finished input-method composition.
        commit.setCommitString(incoming);
        QApplication::sendEvent(edit, &commit);
    }
    // Both the widget's own text and the text the window reads back are free of zeros.
    QCOMPARE(edit->toPlainText(), QStringLiteral("abx中"));
    QCOMPARE(w.article_text(), gbk(QStringLiteral("abx中")));
}

void MainWindowTest::wrap_mode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("anywhere");

    // The rows show what counts as a run. 4 × limit Chinese characters keep the default wrap, so
    // only unbroken non-CJK text counts. A run of exactly limit 'x's keeps it and limit + 1 does
    // not. Spaces end a run: eight runs of limit each, spaced apart, keep the default.
    const qsizetype limit = checker::ArticleEdit::kLongRun;
    QTest::newRow("Chinese, one long paragraph") << QString(4 * limit, QChar(0x4E2D)) << false;
    QTest::newRow("English prose")
        << QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(200) << false;
    QTest::newRow("unbroken run at the limit") << QString(limit, QLatin1Char('x')) << false;
    QTest::newRow("unbroken run past the limit") << QString(limit + 1, QLatin1Char('x')) << true;
    // The long run sits in a paragraph of its own and still switches the whole box.
    QTest::newRow("long run between Chinese paragraphs")
        << QStringLiteral("中文段落。\n") + QString(1 << 20, QLatin1Char('x')) +
               QStringLiteral("\n中文段落。")
        << true;
    QTest::newRow("long runs cut by spaces")
        << (QString(limit, QLatin1Char('x')) + QLatin1Char(' ')).repeated(8) << false;
}

// Qt's default wrap, unless a paragraph holds a run whose layout by that wrap would take
// time growing with the square of its length.
void MainWindowTest::wrap_mode() {
    QFETCH(QString, text);
    QFETCH(bool, anywhere);

    MainWindow w;
    // The mode is decided from the text as it is set, with the window not even shown.
    w.set_article_text(gbk(text));
    QCOMPARE(control<QPlainTextEdit>(w, "txtDataZ")->wordWrapMode(),
             anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void MainWindowTest::wrap_mode_follows_edits() {
    const qsizetype limit = checker::ArticleEdit::kLongRun;
    MainWindow w;
    auto* edit = control<QPlainTextEdit>(w, "txtDataZ");
    const auto wraps_anywhere = [edit] {
        return edit->wordWrapMode() == QTextOption::WrapAnywhere;
    };

    // A run pasted into a paragraph of its own, between two others.
    w.set_article_text(gbk(QStringLiteral("第一段\r\n\r\n第三段")));
    QVERIFY(!wraps_anywhere());
    // 2 × limit 'x's, twice the length that may stand unbroken.
    QGuiApplication::clipboard()->setText(QString(2 * limit, QLatin1Char('x')));
    QTextCursor cursor(edit->document());
    cursor.setPosition(4);
    edit->setTextCursor(cursor);
    edit->paste();
    QVERIFY(wraps_anywhere());

    // A space typed into its middle cuts it in two runs short enough.
    cursor.setPosition(4 + limit);
    edit->setTextCursor(cursor);
    QTest::keyClick(edit, Qt::Key_Space);
    QVERIFY(!wraps_anywhere());
    // Undo brings back the single long run, and the mode with it.
    edit->undo();
    QVERIFY(wraps_anywhere());

    // An edit elsewhere leaves the run, and the mode, as they are.
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
    QTest::keyClick(edit, Qt::Key_A);
    QVERIFY(wraps_anywhere());

    // Removing the run's paragraph whole brings the default back.
    cursor.setPosition(4);
    // This removes exactly the 2 × limit pasted units, leaving the middle paragraph empty again.
    cursor.setPosition(4 + 2 * static_cast<int>(limit), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QVERIFY(!wraps_anywhere());
    // The 'a' typed at the end survives the removal of the run.
    QCOMPARE(w.article_text(), gbk(QStringLiteral("第一段\r\n\r\n第三段a")));
}

void MainWindowTest::clear_keeps_results() {
    MainWindow w;
    untick_all(w);
    w.set_article_text("abc");
    // A full check must finish first, so there are results to keep.
    QVERIFY(check_and_wait(w));
    control<QPushButton>(w, "按钮2")->click();
    QCOMPARE(w.article_text(), "");
    // Clearing empties the article but keeps the header plus the one result row and both figures
    // of the finished check.
    QCOMPARE(rows(w), 2);
    QCOMPARE(control<QLineEdit>(w, "编辑框1")->text(), "3");
    QCOMPARE(control<QLineEdit>(w, "编辑框2")->text(), "100%");
}

void MainWindowTest::copy_out_data() {
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("clipboard");
    // Each CR LF in the article goes out as a single LF.
    QTest::newRow("text") << QStringLiteral("中文\r\nab") << QStringLiteral("中文\nab");
    QTest::newRow("empty article") << ""
                                   << "";
}

void MainWindowTest::copy_out() {
    QFETCH(QString, article);
    QFETCH(QString, clipboard);

    // The clipboard is filled with other text first, so the empty-article row proves the copy
    // replaced it.
    QGuiApplication::clipboard()->setText("something else");
    MainWindow w;
    w.set_article_text(gbk(article));
    control<QPushButton>(w, "按钮4")->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    // Copying leaves the article text as it was.
    QCOMPARE(w.article_text(), gbk(article));  // the box keeps its text
}

void MainWindowTest::double_click_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("on_number");  // on the row's number in the fixed column 0
    QTest::addColumn<bool>("opened");
    // Only http and https addresses with a host are opened; the percent-encoded query must arrive
    // as given.
    QTest::newRow("http") << "http://127.0.0.1/s?q=%E4%B8%AD" << false << true;
    QTest::newRow("https") << "https://127.0.0.1/web?query=a" << false << true;
    // A double-click on the row's number in the vertical header opens the row's address too.
    QTest::newRow("on the row's number") << "http://127.0.0.1/s?q=a" << true << true;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("file") << "file:///etc/passwd" << false << false;
    QTest::newRow("script") << "javascript:alert(1)" << false << false;
    QTest::newRow("mail") << "mailto:someone@127.0.0.1" << false << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/" << false << false;
    QTest::newRow("no scheme") << "127.0.0.1/page" << false << false;
    QTest::newRow("no host") << "http://" << false << false;
}

void MainWindowTest::double_click() {
    QFETCH(QString, address);
    QFETCH(bool, on_number);
    QFETCH(bool, opened);

    MainWindow w;
    w.show();
    checker::ResultGrid& grid = w.result_grid();
    checker::grid_insert_row(grid, "1");
    checker::grid_insert_row(grid, "2");
    // The address goes into grid column 4 of grid row 2, which is table row 1.
    checker::grid_set_cell_data(grid, 2, 4, gbk(address));
    auto* table = control<QTableWidget>(w, "高级表格1");

    recorder_.opened.clear();
    // As the user does it: the first click selects the row, the second opens it.
    QHeaderView* numbers = table->verticalHeader();
    // Either the vertical header's viewport or the table's, depending on the row.
    QWidget* target = on_number ? numbers->viewport() : table->viewport();
    const QPoint at = on_number
                          ? QPoint(numbers->width() / 2, numbers->sectionViewportPosition(1) + 12)
                          : table->visualRect(table->model()->index(1, 0)).center();
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    // After the clicks, grid row 2 is the current row.
    QCOMPARE(checker::grid_get_current_row(grid), 2);
    // Exactly one open when the address is allowed, none otherwise, as recorded by the handlers
    // from initTestCase.
    QCOMPARE(recorder_.opened.size(), opened ? 1 : 0);
    if (opened) {
        QCOMPARE(recorder_.opened.front(), QUrl(address));
    }
}

void MainWindowTest::double_click_without_current_row() {
    MainWindow w;
    w.show();
    checker::grid_insert_row(w.result_grid(), "1");
    checker::grid_set_cell_data(w.result_grid(), 1, 4, Text("http://127.0.0.1/"));
    recorder_.opened.clear();
    // The slot is called directly, before any click has made a row current.
    w.on_result_grid_double_clicked(0, 0, 0);  // nothing selected yet
    // -1 is what grid_get_current_row returns when no row is current; with no row, nothing is
    // opened even though row 1 holds an http address.
    QCOMPARE(checker::grid_get_current_row(w.result_grid()), -1);
    QVERIFY(recorder_.opened.isEmpty());
}

void MainWindowTest::event_pump_runs_on_window_thread_only() {
    const checker::EventPumpGuard pump;
    int delivered = 0;
    QObject target;
    // A queued call posts an event to target's thread, the main one; it runs only when that thread
    // processes events.
    QMetaObject::invokeMethod(
        &target, [&delivered] { ++delivered; }, Qt::QueuedConnection);
    // Pumping from another thread must deliver nothing; join ensures that call has finished before
    // the count is read.
    std::thread([] { platform::do_events(); }).join();
    QCOMPARE(delivered, 0);
    // Pumping on the main thread runs the queued call exactly once.
    platform::do_events();
    QCOMPARE(delivered, 1);
}

void MainWindowTest::screenshot() {
    const QByteArray path = qgetenv("MORVANE_SCREENSHOT");
    // Without the variable the test skips, so normal runs write no file.
    if (path.isEmpty()) {
        QSKIP("set MORVANE_SCREENSHOT to a PNG path to write the window's picture");
    }
    const QString words[] = {QStringLiteral("城市交通规划图"), QStringLiteral("公共交通出行比例"),
                             QStringLiteral("慢行交通系统")};
    MainWindow w;
    // A single source under "xz_baidu" replaces the real ones, so no network is used. It reports
    // each of the three words found in a segment as a red word and returns the same local address
    // every time.
    w.set_search_sources(
        {{"xz_baidu",
          [words](const Text& segment, const checker::ThresholdReader&, TextList& red_words) {
              for (const QString& word : words) {
                  if (segment.find(gbk(word)) != Text::npos) {
                      red_words.push_back(gbk(word));
                  }
              }
              return checker::SourceReport{true, "https://127.0.0.1/baidu?tn=baidu&word=..."};
          }}});
    // Each of the three words occurs in the article, so the grid shows red words in the picture.
    w.set_article_text(gbk(QStringLiteral(
        "城市交通规划的新思路\r\n"
        "近年来，各地陆续发布新版城市交通规划图，提出提高公共交通出行比例的目标。"
        "与此同时，慢行交通系统的建设也受到越来越多的关注，步行和自行车道被重新设计。\r\n"
        "专家认为，规划应当从居民的日常出行出发，把地铁、公交与慢行交通系统连成一张网，"
        "让换乘更方便，让街道更安全。")));
    w.show();
    QVERIFY(check_and_wait(w));
    // The shown window is rendered to an image and saved as PNG at the path, which is decoded from
    // the local 8-bit encoding.
    QVERIFY(w.grab().save(QString::fromLocal8Bit(path), "PNG"));
}

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
