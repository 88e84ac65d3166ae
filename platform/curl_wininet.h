// The WinINet entry points on libcurl.
//
// What the handles mean here:
//   - InternetOpenA keeps the agent (sent as the User-Agent; an agent with a CR or LF
//     is refused) and the proxy choice. Access type INTERNET_OPEN_TYPE_PROXY needs a
//     proxy list; every other type connects directly (environment proxy variables are
//     never used). The bypass list is not used: the program always passes an empty one.
//   - InternetConnectA keeps host and port; it fails for a host libcurl does not accept
//     and a port outside 0..65535. Port 0 is the scheme's default port.
//   - HttpOpenRequestA keeps verb, path and flags; a verb that is not a token is
//     refused, and the path goes out in its wire form (platform/wire_url.h).
//     INTERNET_FLAG_SECURE makes the request HTTPS with the server's certificate
//     checked (platform/curl_session.h); INTERNET_FLAG_NO_AUTO_REDIRECT stops redirects,
//     which are otherwise followed (at most 30, never from https to http, and from http
//     to https only with INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS); INTERNET_FLAG_NO_COOKIES
//     leaves the process's in-memory cookie store (platform/wininet_cookie_store.h) out
//     of the request. There is no cache, so INTERNET_FLAG_RELOAD and
//     INTERNET_FLAG_NEED_FILE change nothing.
//   - HttpSendRequestA runs the whole exchange on the calling thread (through the
//     thread's shared connections) and keeps the response; InternetReadFile then hands
//     out the body. A transfer that breaks off (a reset, a body shorter than its
//     Content-Length, a bad chunk, a time-out, a body past kMaxResponseBody) fails the
//     send but keeps the bytes that arrived: the reads hand them out and the read after
//     the last of them fails, so only a body read to its end gives the final read of 0.
//   - A header block that platform::is_header_block refuses (a line that is not "Name:
//     value" without CR, LF or NUL of its own, an empty line before its end, a
//     Content-Length or Transfer-Encoding line) fails the send, and nothing goes out.
// Time-outs: 60 s to connect, a transfer that receives nothing for 60 s ends, and the
// whole exchange, redirects included, ends after 60 s. platform::abort_all_transfers()
// ends a transfer at once.
#pragma once

#include <chrono>

#include "platform/wininet.h"

namespace platform {

WinInetFunctions curl_wininet_functions();

// The bound on a whole exchange.
inline constexpr std::chrono::milliseconds kWinInetExchangeDeadline{60000};
// Test seam: replaces that bound for every later send, until it is set back.
void set_wininet_exchange_deadline(std::chrono::milliseconds deadline);

}  // namespace platform
