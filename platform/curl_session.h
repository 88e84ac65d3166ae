// libcurl plumbing shared by the request object and the WinINet stand-in.
//
// Every easy handle has one owner (EasyHandle). Handles made on one thread share that
// thread's connection cache, DNS cache and TLS session cache, so consecutive requests
// reuse a keep-alive connection; nothing else (no cookies) is shared between them.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace platform::curl {

struct EasyDeleter {
    void operator()(CURL* handle) const noexcept;
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept;
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// A new easy handle attached to the calling thread's share handle, with NOSIGNAL,
// certificate verification against ca_bundle() (or the system's store) already set.
EasyHandle new_easy_handle();

// Runs the transfer of `handle` to its end and returns libcurl's result. Ends at once
// with CURLE_ABORTED_BY_CALLBACK when abort_all_transfers() is called, also while the
// transfer waits on a silent server.
CURLcode perform(CURL* handle);

}  // namespace platform::curl
