// HTTP through the request object.
#pragma once

#include "web/request_options.h"

namespace web {

// Sends one request and returns the response body (empty when there is none).
// Reads the in fields of `options` and writes its out fields; never fails its caller.
ByteBuffer http_request_winhttp(const Text& url, RequestOptions& options);
ByteBuffer http_request_winhttp(const Text& url);

void com_init();
void com_uninit();

// The default request headers added to `headers` where missing (case-sensitive,
// unanchored search); `with_user_agent` false leaves out the User-Agent line.
void add_default_headers(Text& headers, const Text& url, int method, bool with_user_agent);

// The cookies of the "Set-Cookie" lines of a response header text, joined by "; ".
Text extract_returned_cookies(const Text& response_headers);

}  // namespace web
