// The program's one window: its controls, its handlers and the check it starts.
#pragma once

#include <memory>
#include <optional>

#include <QWidget>

#include "checker/check/check_controls.h"
#include "checker/check/search_sources.h"
#include "checker/check/settings.h"
#include "checker/window/check_worker.h"

namespace Ui {
class MainWindow;
}

namespace checker {

class ArticleBox;
class InputMirror;
class ResultGrid;
class WindowCallQueue;

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    explicit MainWindow(Settings settings = Settings(), QWidget* parent = nullptr);
    ~MainWindow() override;

    // The sources a check asks, in order; each check takes its own copy.
    void set_search_sources(SourceTable sources);

    // Event handlers (the window's thread).
    void on_window_created();
    void on_paste_in_clicked();
    void on_clear_text_clicked();
    void on_start_check_clicked();
    void on_copy_out_clicked();
    void on_result_grid_double_clicked(int x, int y, int keys);

    void reset_article_format();
    void reset_result_grid();

    // The article box's content, CR LF line breaks.
    Text article_text() const;
    void set_article_text(const Text& text);
    // Starts a check on a new worker thread. Refused (false) while one is under way.
    bool start_check();
    // Sends the article to the rewriting service from a new worker thread, which goes on
    // with the check once a whole successful answer has replaced the article. Until the
    // answer is in, the article is locked: the box is read-only and the four buttons that
    // could change or check it are disabled. Refused (false) while a check is under way.
    bool start_rewrite();
    // A check or a rewrite is under way.
    bool check_running() const;
    const Settings& settings() const { return settings_; }

    // The window's controls under their designer names.
    const Ui::MainWindow& ui() const { return *ui_; }
    ArticleBox& article_box() { return *article_; }
    ResultGrid& result_grid() { return *grid_; }
    CheckTimings last_check_timings() const { return last_timings_; }

    // The check has written its last result (called by its controls, window's thread).
    void finish_check(const CheckTimings& timings);

  signals:
    void check_finished();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Ends a running check or rewrite: its calls into the window are refused, a request in
    // flight is cut off, and the worker is waited for.
    void stop_check();
    // Locks or unlocks the article while the rewrite is out (see start_rewrite).
    void lock_article(bool locked);
    // The rewrite's answer is in (window's thread): unlocks the article and puts a
    // rewritten one in place. True when the check is to follow.
    bool take_rewrite(const std::optional<Text>& rewritten);
    // The widgets that make up the results grid on screen: its cells and its two headers.
    QList<QWidget*> grid_parts() const;

    Settings settings_;
    std::shared_ptr<InputMirror> inputs_;
    std::unique_ptr<Ui::MainWindow> ui_;
    std::unique_ptr<ArticleBox> article_;
    std::unique_ptr<ResultGrid> grid_;
    std::unique_ptr<WindowCallQueue> calls_;
    std::unique_ptr<CheckControls> controls_;
    SourceTable sources_;
    CheckTimings last_timings_;
    bool centred_ = false;
    // Last: destroyed first, after the destructor has stopped the check.
    CheckWorker worker_;
};

}  // namespace checker
