#include "web/http_wininet.h"

#include <cstdint>

#include "platform/text_ops.h"
#include "platform/wininet.h"
#include "web/header_cookie.h"
#include "web/http_winhttp.h"
#include "web/text_utils.h"
#include "web/url_parts.h"

namespace web {

namespace {

using platform::HINTERNET;
using platform::InternetHandle;

constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr int kReadChunk = 1024;
constexpr int kHeaderBufferSize = 5000;  // the terminating NUL included

// The agent given to the internet handle: the caller's User-Agent line when there is one.
Text agent_for(const Text& extra_headers) {
    if (platform::find_text(extra_headers, "User-Agent:", 1, true) == -1) {
        return kDefaultAgent;
    }
    const Text agent =
        platform::trim_both(text_between(extra_headers + "\r\n", "User-Agent:", "\r\n"));
    // The exact-case search misses a name written in another case; then the value of the
    // first line stands in.
    return agent.empty() ? header_value(extra_headers) : agent;
}

std::uint32_t request_flags(bool secure, const RequestOptions& options) {
    std::uint32_t flags = platform::INTERNET_FLAG_RELOAD | platform::INTERNET_FLAG_NEED_FILE;
    if (options.cookies) {
        flags |= platform::INTERNET_FLAG_NO_COOKIES;
    }
    if (options.no_redirect) {
        flags |= platform::INTERNET_FLAG_NO_AUTO_REDIRECT;
    }
    flags |=
        secure ? platform::INTERNET_FLAG_SECURE : platform::INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
    return flags;
}

// The default headers without the User-Agent (the agent travels with the internet
// handle), then the cookie line.
void build_header_block(RequestOptions& options, const Text& url, int method) {
    add_default_headers(options.extra_headers, url, method, false);
    if (options.cookies && !options.cookies->empty()) {
        const Text& cookies = *options.cookies;
        options.extra_headers += platform::find_text(cookies, "Cookie:") != -1
                                     ? "\r\n" + cookies
                                     : "\r\nCookie: " + cookies;
    }
}

void send(HINTERNET request, RequestOptions& options, int method) {
    const Text& block = options.extra_headers;
    const auto block_length = static_cast<std::uint32_t>(block.size());
    if (method == 0) {
        platform::HttpSendRequestA(request, block, block_length, Text(), 0);
        return;
    }
    if (options.body_bytes.empty()) {
        options.body_bytes = platform::to_byte_buffer(options.body_text);
    }
    platform::HttpSendRequestA(request, block, block_length, options.body_bytes,
                               static_cast<std::uint32_t>(options.body_bytes.size()));
}

ByteBuffer read_body(HINTERNET request) {
    ByteBuffer body;
    ByteBuffer chunk = platform::zero_byte_buffer(kReadChunk);
    for (;;) {
        // Reset before every read, so a failed read that leaves the count alone still ends
        // the loop.
        std::uint32_t count = 0;
        if (!platform::InternetReadFile(request, chunk.data(), kReadChunk, &count) || count == 0) {
            return body;
        }
        const ByteBuffer piece = platform::byte_buffer_left(chunk, static_cast<int>(count));
        body.insert(body.end(), piece.begin(), piece.end());
    }
}

Text read_response_headers(HINTERNET request) {
    Text buffer = platform::blank_text(kHeaderBufferSize);
    std::uint32_t size = kHeaderBufferSize;
    if (!platform::HttpQueryInfoA(request, platform::HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(),
                                  &size, nullptr)) {
        return Text();
    }
    // The block ends at its terminator.
    const std::size_t end = buffer.find('\0');
    return end == Text::npos ? buffer : buffer.substr(0, end);
}

}  // namespace

ByteBuffer http_request_wininet(const Text& url, RequestOptions& options) {
    const int method = normalise_method(options.method);
    const bool secure = platform::to_lower(platform::text_left(url, 8)) == "https://";
    const Text agent = agent_for(options.extra_headers);

    const Text proxy_list = secure ? options.proxy : "http=" + options.proxy;
    InternetHandle internet(
        options.proxy.empty()
            ? platform::InternetOpenA(agent.c_str(), platform::INTERNET_OPEN_TYPE_DIRECT, nullptr,
                                      nullptr, 0)
            : platform::InternetOpenA(agent.c_str(), platform::INTERNET_OPEN_TYPE_PROXY,
                                      proxy_list.c_str(), "", 0));
    if (!internet) {
        return ByteBuffer();
    }
    const Text host = url_host(url);
    InternetHandle connection(platform::InternetConnectA(internet.get(), host.c_str(),
                                                         url_port(url), nullptr, nullptr,
                                                         platform::INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) {
        return ByteBuffer();  // closes the internet handle
    }
    const Text path = url_path(url);
    InternetHandle request(platform::HttpOpenRequestA(connection.get(), method_text(method),
                                                      path.c_str(), "HTTP/1.1", nullptr, nullptr,
                                                      request_flags(secure, options), 0));
    if (!request) {
        return ByteBuffer();  // closes the connection, then the internet handle
    }

    build_header_block(options, url, method);
    send(request.get(), options, method);
    ByteBuffer body = read_body(request.get());
    options.response_headers = read_response_headers(request.get());
    request.reset();
    connection.reset();
    internet.reset();

    options.returned_cookies = extract_returned_cookies(options.response_headers);
    if (options.auto_merge_cookies.value_or(true) && options.cookies) {
        options.returned_cookies = merge_cookies(*options.cookies, options.returned_cookies);
    }
    return body;
}

ByteBuffer http_request_wininet(const Text& url) {
    RequestOptions options;
    return http_request_wininet(url, options);
}

}  // namespace web
