// Drives http_request_wininet with a chosen method, extra headers, cookies, body and path
// against a capture server on 127.0.0.1, and checks what reached the wire: either nothing
// (the request was refused) or exactly one request, whose head is a request line and
// "Name: value" lines only, framed so that no byte is left over for a second request.
//
// Input: a method byte, a flags byte, then the extra headers, the cookies, the body and
// the path, separated by 0xFF. Inside them a byte below 0x0F stands for one of the
// fragments below (line breaks and the header names the header path looks for, which
// random bytes would rarely spell), 0x0F takes the next byte as it is, and every other
// byte stands for itself.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/curl_wininet.h"
#include "tests/support/capture_server.h"
#include "web/http_wininet.h"
#include "web/url_parts.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

constexpr std::string_view kFragments[] = {
    "\r\n",
    "\r",
    "\n",
    std::string_view("\0", 1),
    "User-Agent:",
    "user-agent:",
    ": ",
    "X-A: 1",
    "Cookie:",
    "Content-Length: ",
    "Transfer-Encoding: chunked",
    "\xB0",  // a code-page-936 lead byte, which the text search takes with the byte after it
    " HTTP/1.1",
    "GET / HTTP/1.1\r\nHost: a\r\n\r\n",
    "Accept:",
};
constexpr std::uint8_t kLiteral = 0x0F;
constexpr std::uint8_t kSeparator = 0xFF;

// The fields of one input, decoded.
std::vector<std::string> fields(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> decoded(1);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (b == kSeparator) {
            if (decoded.size() == count) {
                break;
            }
            decoded.emplace_back();
        } else if (b == kLiteral) {
            if (++i < size) {
                decoded.back() += static_cast<char>(data[i]);
            }
        } else if (b < kLiteral) {
            decoded.back() += kFragments[b];
        } else {
            decoded.back() += static_cast<char>(b);
        }
    }
    decoded.resize(count);
    return decoded;
}

test_support::CaptureServer& server() {
    static test_support::CaptureServer instance;
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // A bad case must not hold the run: a healthy exchange on loopback takes a millisecond.
    platform::set_wininet_exchange_deadline(std::chrono::milliseconds(2000));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    test_support::CaptureServer& capture = server();
    const int method = data[0] % 10 - 1;  // -1 and 9 fall back to GET
    const bool with_cookies = (data[1] & 1) != 0;
    const std::vector<std::string> parts = fields(data + 2, size - 2, 4);

    const std::string url = capture.url("/" + parts[3]);
    // Only the capture server is ever asked.
    if (web::url_host(url) != "127.0.0.1" || web::url_port(url) != capture.port()) {
        return 0;
    }
    web::RequestOptions options;
    options.method = method;
    options.extra_headers = parts[0];
    if (with_cookies) {
        options.cookies = parts[1];
    }
    options.body_text = parts[2];
    const web::RequestOptions before = options;

    const web::ByteBuffer body = web::http_request_wininet(url, options);

    std::size_t requests = 0;
    for (const std::string& bytes : capture.take()) {
        std::string rest;
        for (const test_support::WireRequest& request :
             test_support::split_requests(bytes, &rest)) {
            check(test_support::is_clean_head(request.head));
            ++requests;
        }
        check(rest.empty());
    }
    check(requests <= 1);
    if (requests == 0) {
        // Refused: nothing opened or sent, and the caller's options as they were.
        check(body.empty() && !options.complete);
        check(options.extra_headers == before.extra_headers && options.body_bytes.empty());
    } else {
        check(options.complete);
    }
    return 0;
}
