// Opening a web address in the user's browser.
#pragma once

#include "platform/types.h"

namespace checker {

using platform::Text;

// Whether `address` is an http:// or https:// address with a host.
bool is_web_address(const Text& address);

// Hands a web address to the desktop's browser. Anything else (a file, a program, a
// script address, the empty text) is ignored, since the text comes from the results
// grid and so from the web. A failure is not reported.
void open_web_address(const Text& address);

}  // namespace checker
