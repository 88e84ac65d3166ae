// The WinINet stand-in's cookie store: the cookies of every request made without
// INTERNET_FLAG_NO_COOKIES, kept in memory for the life of the process (never on disk)
// and shared by all threads.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

namespace platform::curl {

// Turns on the cookie engine of `handle` and loads the stored cookies into it. Returns
// what was loaded, for store_cookies().
std::vector<std::string> load_cookies(CURL* handle);

// Takes the cookies of `handle` after its transfer into the store: set and changed ones
// replace the stored ones, and those the transfer removed (expired, deleted) go.
void store_cookies(CURL* handle, const std::vector<std::string>& loaded);

// Forgets every stored cookie.
void clear_cookies();

}  // namespace platform::curl
