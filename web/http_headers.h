// The header texts both request roads build and read: the default request headers and
// the cookies a response sets.
#pragma once

#include "platform/types.h"

namespace web {

using platform::Text;

// The agent both roads announce when the caller gives none.
inline constexpr const char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The default request headers added to `headers` where missing (case-sensitive,
// unanchored search); `with_user_agent` false leaves out the User-Agent line.
void add_default_headers(Text& headers, const Text& url, int method, bool with_user_agent);

// The cookies of the "Set-Cookie" lines of a response header text, joined by "; ".
Text extract_returned_cookies(const Text& response_headers);

}  // namespace web
