#include "checker/rewrite_action.h"

#include <cstddef>
#include <optional>

#include "checker/main_window.h"
#include "platform/text_ops.h"
#include "web/encodings.h"
#include "web/http_wininet.h"

namespace checker {

namespace {

constexpr const char* kSecondBrandWord = "Kelbrit";
constexpr const char* kMakerBrandWord = "Morvane";
// The service writes its line breaks as these four characters.
constexpr const char* kEscapedLineBreak = "\\r\\n";

// The status code of the raw header block's status line ("HTTP/1.1 200 OK"). None when
// there is no status line: no answer arrived, or its header block was too long to read,
// so nothing says the body is the rewritten text.
std::optional<int> status_code(const Text& raw_headers) {
    const Text line = raw_headers.substr(0, raw_headers.find("\r\n"));
    if (line.rfind("HTTP/", 0) != 0) {
        return std::nullopt;
    }
    const std::size_t space = line.find(' ');
    if (space == Text::npos || line.size() < space + 4) {
        return std::nullopt;
    }
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return std::nullopt;
        }
        code = code * 10 + (line[i] - '0');
    }
    if (line.size() > space + 4 && line[space + 4] != ' ') {
        return std::nullopt;
    }
    return code;
}

// The service's answer as the article's new text.
Text rewritten_text(const platform::ByteBuffer& body, const Settings& settings) {
    Text text = web::utf8_to_gbk(platform::to_text(body));
    // Every occurrence, exact case (the helper ignores ASCII case unless told).
    const auto replace_all = [&text](const Text& sought, const Text& replacement) {
        text = platform::replace_substring(text, sought, replacement, 1, -1, true);
    };
    replace_all(kSecondBrandWord, kMakerBrandWord);
    replace_all(settings.second_brand_web_host, settings.maker_web_host);
    replace_all(kEscapedLineBreak, "\r\n");
    return text;
}

}  // namespace

void on_rewrite_and_check_clicked(MainWindow& window) {
    // The check under way would be refused its successor anyway; sending the article off
    // and replacing it under that check would only lose the user's text.
    if (window.check_running()) {
        return;
    }
    window.reset_article_format();
    const Text article = window.article_text();

    web::RequestOptions options;
    options.method = 1;  // POST
    options.body_text = "content=" + web::url_encode(article, false, true);
    const platform::ByteBuffer body = web::http_request_wininet(
        "http://" + window.settings().rewrite_host + "/getPseudo.do", options);

    // No answer, or an error page: the user's article is kept, and there is nothing new
    // to check.
    const std::optional<int> status = status_code(options.response_headers);
    if (!status || *status < 200 || *status > 299) {
        return;
    }
    window.set_article_text(rewritten_text(body, window.settings()));
    window.start_check();
}

}  // namespace checker
