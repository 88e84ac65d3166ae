/*
 * Builds the program's one window and ties its controls to their handlers. The constructor wraps
 * the designer widgets in ArticleBox and ResultGrid, and mirrors the two number boxes and every
 * check box into the shared InputMirror that the worker reads. It also hooks up the five buttons
 * and grid double-clicks. Checks and rewrites run one at a time on worker_ and reach back to the
 * window through calls_ and controls_. On close and on destruction, stop_check refuses further
 * calls, cuts off transfers and joins the thread before the controls are unlocked.
 */
#include "checker/window/main_window.h"

#include <string>
#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

#include "checker/check/check_routine.h"
#include "checker/check/rewrite_service.h"
#include "checker/window/article_box.h"
#include "checker/window/clipboard.h"
#include "checker/window/input_mirror.h"
#include "checker/window/qt_text.h"
#include "checker/window/result_grid.h"
#include "checker/window/rewrite_action.h"
#include "checker/window/web_address.h"
#include "checker/window/window_call_queue.h"
#include "checker/window/window_check_controls.h"
#include "platform/http_transport.h"
#include "ui_main_window.h"

namespace checker {

namespace {

constexpr const char* kVersion = MORVANE_VERSION;

// The product name and build version come first, then the site, feedback group and contact from
// Settings inside the brackets.
QString window_title(const Settings& settings) {
    return QString::fromStdString(settings.product_name) + QLatin1Char(' ') +
           QLatin1String(kVersion) + QStringLiteral(" 【官网:") +
           QString::fromStdString(settings.maker_site) + QStringLiteral(" 反馈群:") +
           QString::fromStdString(settings.feedback_group) + QStringLiteral(" 联系:") +
           QString::fromStdString(settings.author_contact) + QStringLiteral("】");
}

}  // namespace

MainWindow::MainWindow(Settings settings, QWidget* parent)
    : QWidget(parent),
      settings_(std::move(settings)),
      inputs_(std::make_shared<InputMirror>()),
      ui_(std::make_unique<Ui::MainWindow>()) {
    ui_->setupUi(this);
    // A fixed frame with a minimise button and no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(window_title(settings_));

    article_ = std::make_unique<ArticleBox>(ui_->txtDataZ);
    grid_ = std::make_unique<ResultGrid>(ui_->高级表格1);
    calls_ = std::make_unique<WindowCallQueue>(nullptr);
    // The check thread works through controls_, which is given the window, the call queue and its
    // own share of the input mirror.
    controls_ = std::make_unique<WindowCheckControls>(*this, *calls_, inputs_);

    // The check reads the two number boxes through these copies.
    inputs_->set_segment_length_box(text_from_qstring(ui_->编辑框3->text()));
    inputs_->set_threshold_box(text_from_qstring(ui_->编辑框4->text()));
    connect(ui_->编辑框3, &QLineEdit::textChanged, this, [this](const QString& text) {
        inputs_->set_segment_length_box(text_from_qstring(text));
    });
    connect(ui_->编辑框4, &QLineEdit::textChanged, this,
            [this](const QString& text) { inputs_->set_threshold_box(text_from_qstring(text)); });

    // Every check box is registered here, before any check can start, so the mirror's map keeps
    // its shape while a worker reads it.
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        const std::string name = box->objectName().toStdString();
        inputs_->add_check_box(name, box->isChecked());
        connect(box, &QCheckBox::toggled, this,
                [this, name](bool ticked) { inputs_->set_ticked(name, ticked); });
    }

    connect(ui_->按钮1, &QPushButton::clicked, this, [this] { on_paste_in_clicked(); });
    connect(ui_->按钮2, &QPushButton::clicked, this, [this] { on_clear_text_clicked(); });
    connect(ui_->按钮3, &QPushButton::clicked, this, [this] { on_start_check_clicked(); });
    connect(ui_->按钮4, &QPushButton::clicked, this, [this] { on_copy_out_clicked(); });
    connect(ui_->按钮5, &QPushButton::clicked, this,
            [this] { on_rewrite_and_check_clicked(*this); });
    // A double-click anywhere on the grid counts, its fixed row and column included.
    for (QWidget* part : grid_parts()) {
        part->installEventFilter(this);
    }

    on_window_created();
}

MainWindow::~MainWindow() {
    stop_check();
}

void MainWindow::set_search_sources(SourceTable sources) {
    sources_ = std::move(sources);
}

void MainWindow::on_window_created() {
    reset_article_format();
    reset_result_grid();
}

void MainWindow::on_paste_in_clicked() {
    reset_article_format();
    // No text on the clipboard empties the box.
    set_article_text(get_clipboard_text().value_or(Text()));
}

void MainWindow::on_clear_text_clicked() {
    reset_article_format();
    set_article_text(Text());
}

void MainWindow::on_start_check_clicked() {
    start_check();
}

void MainWindow::on_copy_out_clicked() {
    set_clipboard_text(article_text());
}

// The coordinates and keys are unused; only the current row counts.
void MainWindow::on_result_grid_double_clicked(int /*x*/, int /*y*/, int /*keys*/) {
    const int row = grid_get_current_row(*grid_);
    if (row < 0) {
        return;  // no current row: nothing to open
    }
    // Column 4 holds the row's web address; when the grid gives no data for the cell, nothing
    // opens.
    if (const std::optional<Text> address = grid_get_cell_data(*grid_, row, 4)) {
        open_web_address(*address);
    }
}

void MainWindow::reset_article_format() {
    const CharFormat plain = plain_char_format();
    // Selecting from 0 across the whole length and applying the plain format clears any character
    // formats left by an earlier check.
    article_->set_selection_start(0);
    article_->set_selection_length(richedit_get_text_length(*article_));
    richedit_set_selection_charformat(*article_, plain);
}

void MainWindow::reset_result_grid() {
    // The rows go first: the reset then has none left to walk.
    grid_->set_row_count(1);
    grid_reset(*grid_);
    grid_set_column_width(*grid_, 0, 30);
    grid_set_column_width(*grid_, 1, 450);
    grid_set_column_width(*grid_, 2, 45);
    grid_set_column_width(*grid_, 3, 300);
    grid_set_column_width(*grid_, 4, 450);
    // Row 0 is the header row; columns 0 to 3 get titles and column 4 gets none.
    grid_set_cell_data(*grid_, 0, 0, text_from_qstring(QStringLiteral("编号")));
    grid_set_cell_data(*grid_, 0, 1,
                       text_from_qstring(QStringLiteral("段落 - (双击表格打开网址)")));
    grid_set_cell_data(*grid_, 0, 2, text_from_qstring(QStringLiteral("飘红数")));
    grid_set_cell_data(*grid_, 0, 3, text_from_qstring(QStringLiteral("飘红词")));
}

Text MainWindow::article_text() const {
    return article_->content();
}

void MainWindow::set_article_text(const Text& text) {
    article_->set_content(text);
}

bool MainWindow::start_check() {
    // The routine captures a copy of sources_, so a later set_search_sources leaves a running
    // check unchanged. start_thread refuses while worker_ is busy.
    return worker_.start_thread([controls = controls_.get(), sources = sources_] {
        check_thread_proc(*controls, sources);
    });
}

bool MainWindow::start_rewrite() {
    // Checked first so that the article is never locked when the rewrite would be refused anyway.
    if (worker_.busy()) {
        return false;
    }
    lock_article(true);
    const bool started = worker_.start_thread(
        [this, article = article_text(), settings = settings_, sources = sources_] {
            const std::optional<Text> rewritten = rewrite_article(article, settings);
            // Nothing when the window went away meanwhile.
            const std::optional<bool> check =
                calls_->call([this, &rewritten] { return take_rewrite(rewritten); });
            if (check.value_or(false)) {
                // The check runs on this same thread, so worker_ stays busy from the rewrite
                // through to the end of the check.
                check_thread_proc(*controls_, sources);
            }
        });
    // The thread did not start, either because it could not be made or because another start took
    // the busy flag first, so nothing will unlock the article but this.
    if (!started) {
        lock_article(false);
    }
    return started;
}

void MainWindow::lock_article(bool locked) {
    article_->widget()->setReadOnly(locked);
    // 按钮4 stays enabled, because copying the article out does not change it.
    for (QPushButton* button : {ui_->按钮1, ui_->按钮2, ui_->按钮3, ui_->按钮5}) {
        button->setEnabled(!locked);
    }
}

bool MainWindow::take_rewrite(const std::optional<Text>& rewritten) {
    if (!rewritten) {
        // No answer, an error page or half an answer: the user's article stays, and there
        // is nothing new to check.
        lock_article(false);
        // Marked idle here because no check follows to call finish_check.
        worker_.mark_idle();
        return false;
    }
    // Only the box and 按钮1 and 按钮2 are freed, so the article can be read and replaced while the
    // check runs.
    article_->widget()->setReadOnly(false);
    ui_->按钮1->setEnabled(true);
    ui_->按钮2->setEnabled(true);
    set_article_text(*rewritten);
    // 按钮3 and 按钮5 stay disabled: the check takes them over.
    return true;
}

bool MainWindow::check_running() const {
    return worker_.busy();
}

void MainWindow::finish_check(const CheckTimings& timings) {
    last_timings_ = timings;
    // The timings are stored before the signal, so handlers of check_finished can read them
    // through last_check_timings.
    worker_.mark_idle();
    emit check_finished();
}

void MainWindow::stop_check() {
    if (!worker_.busy()) {
        // A finished worker may still be joinable; joining here lets its thread end before the
        // window goes.
        worker_.join();
        return;
    }
    // The call queue is stopped first, so a worker waiting in calls_->call gets nothing back
    // instead of waiting on the window that is itself waiting.
    calls_->stop();
    // Cutting off transfers makes a request in flight return, so the join below does not wait out
    // the network.
    platform::abort_all_transfers();
    worker_.join();
    // Transfers and the queue are restored after the join, so later checks can use them again.
    platform::resume_transfers();
    calls_->restart();
    // The check or the rewrite ended before it could give the controls back.
    lock_article(false);
}

void MainWindow::showEvent(QShowEvent* event) {
    // The window is centred only on its first show; later shows keep the position the user chose.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* s = screen()) {
            // The frame counts: the whole window is centred, title bar included.
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Stopping the check first means no worker calls into the window while it closes.
    stop_check();
    QWidget::closeEvent(event);
}

QList<QWidget*> MainWindow::grid_parts() const {
    const QTableWidget* table = ui_->高级表格1;
    return {table->viewport(), table->verticalHeader()->viewport(),
            table->horizontalHeader()->viewport()};
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && grid_parts().contains(watched)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only left-button double-clicks open an address; the event is passed on either way, so
        // the grid still gets it.
        if (mouse->button() == Qt::LeftButton) {
            // The position is relative to the viewport that received the event.
            const QPoint at = mouse->position().toPoint();
            on_result_grid_double_clicked(at.x(), at.y(), static_cast<int>(mouse->modifiers()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace checker
