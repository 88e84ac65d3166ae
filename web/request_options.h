// The optional inputs and outputs of an HTTP request beside its URL.
#pragma once

#include <optional>

#include "platform/types.h"
#include "platform/winhttp_request.h"

namespace web {

using platform::ByteBuffer;
using platform::Text;

// Method index to verb: 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE,
// 7 CONNECT; anything else counts as 0.
int normalise_method(int method);
const char* method_text(int method);

// Only `cookies`, `proxy_auth`, `request_object` and `auto_merge_cookies` tell absence
// from an empty value; every other field treats absence as its empty or zero value.
struct RequestOptions {
    int method = 0;
    Text body_text;
    std::optional<Text> cookies;  // in-out: given (even empty) sends "Cookie" and merges
    Text returned_cookies;        // out
    Text extra_headers;           // in-out: receives the header text that was sent
    Text response_headers;        // out
    int status = 0;               // out (WinHttp only)
    bool no_redirect = false;
    ByteBuffer body_bytes;  // in (WinINet: in-out)
    Text proxy;
    int timeout = 0;  // seconds; -1 keeps the object's, below 1: 15
    Text proxy_user;
    Text proxy_password;
    std::optional<bool> proxy_auth;  // absent: on when proxy and proxy_user are given
    std::optional<platform::RequestObject> request_object;  // given: carries the request
    std::optional<bool> auto_merge_cookies;                 // absent: true
};

}  // namespace web
