#include "checker/window/rewrite_action.h"

#include "checker/window/main_window.h"

namespace checker {

void on_rewrite_and_check_clicked(MainWindow& window) {
    // The check under way would be refused its successor anyway; sending the article off
    // and replacing it under that check would only lose the user's text.
    if (window.check_running()) {
        return;
    }
    window.reset_article_format();
    window.start_rewrite();
}

}  // namespace checker
