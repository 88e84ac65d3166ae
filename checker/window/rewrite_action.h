// "伪原创后检测": the article goes through the rewriting service, then is checked.
#pragma once

namespace checker {

class MainWindow;

// The click handler of 按钮5 (the window's thread). The request blocks that thread until
// the service has answered or the transfer has failed. Only a whole successful answer (a
// 2xx status, read to its end) replaces the article and starts a check; otherwise the
// article stays as it was and no check starts. A click while a check is under way does nothing.
void on_rewrite_and_check_clicked(MainWindow& window);

}  // namespace checker
