// The optional inputs and outputs of an HTTP request beside its URL.
#pragma once

#include <optional>

#include "platform/types.h"
#include "platform/winhttp_request.h"

namespace web {

using platform::ByteBuffer;
using platform::Text;

// The method codes of RequestOptions::method.
inline constexpr int kMethodGet = 0;
inline constexpr int kMethodPost = 1;
inline constexpr int kMethodHead = 2;
inline constexpr int kMethodPut = 3;
inline constexpr int kMethodOptions = 4;
inline constexpr int kMethodDelete = 5;
inline constexpr int kMethodTrace = 6;
inline constexpr int kMethodConnect = 7;

// A method code outside kMethodGet..kMethodConnect counts as kMethodGet.
int normalise_method(int method);
// The verb of a method code: "GET", "POST", ...
const char* method_text(int method);

// Only `cookies`, `proxy_auth`, `request_object` and `auto_merge_cookies` tell absence
// from an empty value; every other field treats absence as its empty or zero value.
struct RequestOptions {
    int method = kMethodGet;
    Text body_text;
    std::optional<Text> cookies;  // in-out: given (even empty) sends "Cookie" and merges
    Text returned_cookies;        // out
    Text extra_headers;           // in-out: receives the header text that was sent
    Text response_headers;        // out
    // out: the answer was read to its end. A failed or cut transfer (a reset, a body
    // shorter than its Content-Length, a bad chunk, the size cap, the deadline) leaves it
    // false, though the bytes that arrived are still returned.
    bool complete = false;
    int status = 0;  // out (WinHttp only)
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
