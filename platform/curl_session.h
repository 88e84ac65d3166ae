// The libcurl exchange shared by the request object and the WinINet stand-in.
//
// Each thread keeps one easy handle, reset between transfers, and one connection cache,
// DNS cache and TLS session cache, so consecutive requests reuse a keep-alive connection;
// nothing else (no cookies, no settings) passes from one transfer to the next. Both
// stand-ins collect the response through the same callbacks, under the same size cap
// (kMaxResponseBody) and the same kinds of time limit.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace platform::curl {

struct EasyDeleter {
    void operator()(CURL* handle) const noexcept;
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept;
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Appends a copy of `line`; on failure the list stays as it was.
void append(Slist& list, const std::string& line);

// An easy handle for one transfer, set up with NOSIGNAL, http and https only, and
// certificate verification against ca_bundle() (or the system's store). It is the
// calling thread's handle, reset, unless that one is lent already or `fresh` asks for a
// handle of its own (one whose cookie engine runs: libcurl keeps cookies across a reset).
class Lease {
  public:
    explicit Lease(bool fresh = false);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // Null when no handle could be made.
    CURL* get() const { return handle_; }

  private:
    EasyHandle own_;
    CURL* handle_ = nullptr;
    bool borrowed_ = false;
};

// The final response of a transfer as the callbacks collect it.
struct Reply {
    std::string status_line;         // "HTTP/1.1 200 OK"
    std::vector<std::string> lines;  // header lines as they came without CR LF, trailers after
    std::size_t head_lines = 0;      // how many of `lines` the header block holds
    bool head_complete = false;      // the blank line after the header block arrived
    ByteBuffer body;
    bool over_cap = false;  // the body passed kMaxResponseBody; the transfer failed
};

// Sets the method and the request body. libcurl keeps the pointer: `body` must live until
// the transfer ends. POST sends its body even when empty, PUT too; other methods only a
// body that is not empty; HEAD asks for no response body.
void set_method(CURL* handle, std::string_view method, const void* body, std::size_t size);

// The header list for `lines` ("Name: value", or "Name;" for an empty value), with an
// empty "Name:" for each of `blanked` the lines do not name, so that libcurl does not add
// its own.
Slist header_list(const std::vector<std::string>& lines,
                  std::initializer_list<std::string_view> blanked);

// How long a connected transfer may go without a byte moving before it ends with
// CURLE_OPERATION_TIMEDOUT: `send` while the request is still going out, `receive` while
// the response is awaited or read. Zero or less: no bound for that phase.
struct StallLimits {
    std::chrono::milliseconds send{0};
    std::chrono::milliseconds receive{0};
};

struct Limits {
    StallLimits stall;
    // Name resolving, TCP connect and TLS handshake together; 0: libcurl's own (300 s).
    std::chrono::milliseconds connect{0};
    // The whole transfer, redirects libcurl follows included; 0: none.
    std::chrono::milliseconds total{0};
};

// Runs the transfer of `handle` (URL, method and headers already set) to its end and
// returns libcurl's result; `reply` receives the final response, also the part that came
// before a failure. Ends at once with CURLE_ABORTED_BY_CALLBACK when abort_all_transfers()
// is called, also while the transfer waits on a silent server.
CURLcode exchange(CURL* handle, Reply& reply, const Limits& limits);

}  // namespace platform::curl
