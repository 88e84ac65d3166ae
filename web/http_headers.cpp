/*
 * Builds the default request header lines and collects the cookies of a response's Set-Cookie
 * lines, which the request paths use before sending and after reading.
 */
#include "web/http_headers.h"

#include <algorithm>
#include <string>

#include "platform/text_ops.h"
#include "web/request_options.h"
#include "web/text_utils.h"

namespace web {

// A default is appended only when its name occurs nowhere in the text; an empty text starts with
// the Accept line so no CR LF leads, and each later line brings its own.
void add_default_headers(Text& headers, const Text& url, int method, bool with_user_agent) {
    auto missing = [&](const char* name) { return platform::find_text(headers, name) == -1; };
    if (headers.empty()) {
        headers = "Accept: */*";
    } else if (missing("Accept:")) {
        headers += "\r\nAccept: */*";
    }
    if (missing("Referer:")) {
        headers += "\r\nReferer: " + url;
    }
    if (missing("Accept-Language:")) {
        headers += "\r\nAccept-Language: zh-cn";
    }
    if (with_user_agent && missing("User-Agent:")) {
        headers += std::string("\r\nUser-Agent: ") + kUserAgent;
    }
    if (normalise_method(method) == kMethodPost && missing("Content-Type:")) {
        headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
}

Text extract_returned_cookies(const Text& response_headers) {
    Text cookies;
    for (const Text& line : platform::split_text(response_headers, "\r\n")) {
        if (text_left_of(line, ": ") != "Set-Cookie") {
            continue;
        }
        // For "Set-Cookie: a=1; Path=/" the text between the name and the first ";" is " a=1",
        // trimmed to "a=1", so the attributes after it are dropped.
        const Text entry = platform::find_text(line, ";") != -1
                               ? text_between(line, "Set-Cookie:", ";")
                               : platform::replace_substring(line, "Set-Cookie:");
        cookies += platform::trim_both(entry);
        cookies += "; ";
    }
    cookies.resize(cookies.size() - std::min<std::size_t>(cookies.size(), 2));
    return cookies;
}

}  // namespace web
