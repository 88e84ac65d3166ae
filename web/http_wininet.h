// HTTP through WinINet.
#pragma once

#include "web/request_options.h"

namespace web {

// Sends one request and returns the response body. Takes `method`, `body_text`,
// `cookies`, `returned_cookies`, `extra_headers`, `response_headers`, `no_redirect`,
// `body_bytes`, `proxy` and `auto_merge_cookies` of `options`, and writes `complete`;
// ignores the rest. The request fails before anything is opened or sent when a text of
// the caller's would break out of its header line: cookies, the URL or the agent (the
// User-Agent taken from `extra_headers`) with a CR, LF or NUL, or `extra_headers` that
// platform::is_header_block refuses (a line that is not "Name: value", an empty line
// anywhere but a single closing CR LF, a Content-Length or Transfer-Encoding line).
ByteBuffer http_request_wininet(const Text& url, RequestOptions& options);
ByteBuffer http_request_wininet(const Text& url);

}  // namespace web
