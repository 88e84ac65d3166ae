// "伪原创后检测": the article goes through the rewriting service, then is checked.
#pragma once

namespace checker {

class MainWindow;

// The click handler of 按钮5 (the window's thread). It resets the article's format and
// sends the article from the check's worker thread, so the window keeps answering while
// it waits; the article stays locked until the answer is in (MainWindow::start_rewrite).
// Only a whole successful answer (a 2xx status, read to its end) replaces the article and
// starts the check; otherwise the article stays as it was and no check starts. A click
// while a check or a rewrite is under way does nothing.
void on_rewrite_and_check_clicked(MainWindow& window);

}  // namespace checker
