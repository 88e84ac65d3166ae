#include "checker/window/rewrite_action.h"

#include <optional>

#include "checker/check/rewrite_service.h"
#include "checker/window/main_window.h"

namespace checker {

void on_rewrite_and_check_clicked(MainWindow& window) {
    // The check under way would be refused its successor anyway; sending the article off
    // and replacing it under that check would only lose the user's text.
    if (window.check_running()) {
        return;
    }
    window.reset_article_format();
    const std::optional<Text> rewritten = rewrite_article(window.article_text(), window.settings());
    // No answer, an error page or half an answer: the user's article is kept, and there
    // is nothing new to check.
    if (!rewritten) {
        return;
    }
    window.set_article_text(*rewritten);
    window.start_check();
}

}  // namespace checker
