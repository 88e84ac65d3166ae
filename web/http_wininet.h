// HTTP through WinINet.
#pragma once

#include "web/request_options.h"

namespace web {

// Sends one request and returns the response body. Takes `method`, `body_text`,
// `cookies`, `returned_cookies`, `extra_headers`, `response_headers`, `no_redirect`,
// `body_bytes`, `proxy` and `auto_merge_cookies` of `options`, and writes `complete`;
// ignores the rest. Cookies with a CR or LF, or a line of `extra_headers` that is not
// "Name: value", fail the request before anything is opened or sent.
ByteBuffer http_request_wininet(const Text& url, RequestOptions& options);
ByteBuffer http_request_wininet(const Text& url);

}  // namespace web
