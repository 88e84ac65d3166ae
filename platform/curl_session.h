// libcurl plumbing shared by the request object and the WinINet stand-in.
//
// Every easy handle has one owner (EasyHandle). Handles made on one thread share that
// thread's connection cache, DNS cache and TLS session cache, so consecutive requests
// reuse a keep-alive connection; nothing else (no cookies) is shared between them.
#pragma once

#include <curl/curl.h>

#include <chrono>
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

// How long a connected transfer may go without a byte moving before it ends with
// CURLE_OPERATION_TIMEDOUT: `send` while the request is still going out, `receive` while
// the response is awaited or read. Zero or less: no bound for that phase. The connect
// phase (TLS handshake included) is bounded by CURLOPT_CONNECTTIMEOUT_MS instead.
struct StallLimits {
    std::chrono::milliseconds send{0};
    std::chrono::milliseconds receive{0};
};

// As perform(handle), and also ends a transfer that stalls past `limits`.
CURLcode perform(CURL* handle, const StallLimits& limits);

}  // namespace platform::curl
