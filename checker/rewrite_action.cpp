#include "checker/rewrite_action.h"

#include "checker/main_window.h"

namespace checker {

// For now the article is checked as it stands; the request to the rewriting service and
// the replacement of the article come in between.
void on_rewrite_and_check_clicked(MainWindow& window) {
    window.reset_article_format();
    window.start_check();
}

}  // namespace checker
