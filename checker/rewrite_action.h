// "伪原创后检测": the article goes through the rewriting service, then is checked.
#pragma once

namespace checker {

class MainWindow;

// The click handler of 按钮5 (the window's thread).
void on_rewrite_and_check_clicked(MainWindow& window);

}  // namespace checker
