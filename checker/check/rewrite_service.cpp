/*
 * Sends the article to the rewriting service and turns its answer into a replacement article.
 * rewrite_article posts rewrite_form_body to rewrite_address over WinINet and passes the answer to
 * rewritten_article. That function accepts the answer only with a 2xx status (read by status_code)
 * and a complete body. It then converts the UTF-8 body to code page 936 and replaces a fixed brand
 * word, the second brand's web host and escaped line breaks.
 */
#include "checker/check/rewrite_service.h"

#include <cstddef>

#include "platform/text_ops.h"
#include "web/encodings.h"
#include "web/http_wininet.h"

namespace checker {

namespace {

constexpr const char* kSecondBrandWord = "Kelbrit";
constexpr const char* kMakerBrandWord = "Morvane";
// The service writes its line breaks as these four characters.
constexpr const char* kEscapedLineBreak = "\\r\\n";

}  // namespace

Text rewrite_address(const Settings& settings) {
    return "http://" + settings.rewrite_host + "/getPseudo.do";
}

Text rewrite_form_body(const Text& article) {
    return "content=" + web::url_encode(article, false, true);
}

std::optional<int> status_code(const Text& raw_headers) {
    // Only the first line counts; a block with no CR LF is taken whole as the status line.
    const Text line = raw_headers.substr(0, raw_headers.find("\r\n"));
    if (line.rfind("HTTP/", 0) != 0) {
        return std::nullopt;
    }
    const std::size_t space = line.find(' ');
    // Three characters must follow the first space: "HTTP/1.1 200" passes, "HTTP/1.1 20" does not.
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
    // The code must end the line or be followed by a space, so "HTTP/1.1 2000" is refused.
    if (line.size() > space + 4 && line[space + 4] != ' ') {
        return std::nullopt;
    }
    return code;
}

std::optional<Text> rewritten_article(const ByteBuffer& body, const web::RequestOptions& answer,
                                      const Settings& settings) {
    const std::optional<int> status = status_code(answer.response_headers);
    // Half an answer is no answer: it must not take the place of the user's article.
    if (!status || *status < 200 || *status > 299 || !answer.complete) {
        return std::nullopt;
    }
    Text text = web::utf8_to_gbk(platform::to_text(body));
    // Every occurrence, exact case (the helper ignores ASCII case unless told).
    const auto replace_all = [&text](const Text& sought, const Text& replacement) {
        text = platform::replace_substring(text, sought, replacement, 1, -1, true);
    };
    replace_all(kSecondBrandWord, kMakerBrandWord);
    replace_all(settings.second_brand_web_host, settings.maker_web_host);
    // The four-character escape becomes a real CR LF, the line break the article box uses.
    replace_all(kEscapedLineBreak, "\r\n");
    return text;
}

std::optional<Text> rewrite_article(const Text& article, const Settings& settings) {
    web::RequestOptions options;
    options.method = web::kMethodPost;
    options.body_text = rewrite_form_body(article);
    const ByteBuffer body = web::http_request_wininet(rewrite_address(settings), options);
    // The same options object that carried the request is read back as the answer's record.
    return rewritten_article(body, options, settings);
}

}  // namespace checker
