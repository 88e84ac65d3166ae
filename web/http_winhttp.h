// HTTP through the request object.
#pragma once

#include "web/request_options.h"

namespace web {

// Sends one request and returns the response body (empty when there is none).
// Reads the in fields of `options` and writes its out fields; never fails its caller.
// `complete` is true when there was a response: the request object gives none for a
// transfer that failed or broke off.
ByteBuffer http_request_winhttp(const Text& url, RequestOptions& options);
ByteBuffer http_request_winhttp(const Text& url);

void com_init();
void com_uninit();

}  // namespace web
