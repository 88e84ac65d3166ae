#include "web/http_wininet.h"

#include <cstdint>

#include "platform/header_line.h"
#include "platform/text_ops.h"
#include "platform/wininet.h"
#include "web/header_cookie.h"
#include "web/http_headers.h"
#include "web/text_utils.h"
#include "web/url_parts.h"

namespace web {

namespace {

using platform::HINTERNET;
using platform::InternetHandle;

constexpr int kReadChunk = 1024;
constexpr int kHeaderBufferSize = 5000;  // the terminating NUL included

// The agent given to the internet handle: the caller's User-Agent line when there is one.
Text agent_for(const Text& extra_headers) {
    if (platform::find_text(extra_headers, "User-Agent:", 1, true) == -1) {
        return kUserAgent;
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

// The caller's lines, the default headers without the User-Agent (the agent travels with
// the internet handle), then the cookie line.
Text header_block(const RequestOptions& options, const Text& url, int method) {
    Text block = options.extra_headers;
    // The defaults begin with a CR LF of their own: the caller's closing one would leave
    // an empty line before them.
    if (block.ends_with("\r\n")) {
        block.resize(block.size() - 2);
    }
    add_default_headers(block, url, method, false);
    if (options.cookies && !options.cookies->empty()) {
        const Text& cookies = *options.cookies;
        block += platform::find_text(cookies, "Cookie:") != -1 ? "\r\n" + cookies
                                                               : "\r\nCookie: " + cookies;
    }
    return block;
}

// Every caller's text that ends up in a header line is checked before the block is put
// together: a CR LF in the cookies or in the URL (the Referer line) would pass the block
// check as a line of its own, and the agent does not go through the block at all. The
// caller's own block is checked as given, so it cannot hide an empty line at its end
// behind the defaults.
bool safe_to_send(const RequestOptions& options, const Text& url, const Text& agent,
                  const Text& block) {
    return platform::is_header_block(options.extra_headers) && platform::is_field_value(url) &&
           platform::is_field_value(agent) &&
           (!options.cookies || platform::is_field_value(*options.cookies)) &&
           platform::is_header_block(block);
}

bool send(HINTERNET request, RequestOptions& options, int method) {
    const Text& block = options.extra_headers;
    const auto block_length = static_cast<std::uint32_t>(block.size());
    if (method == kMethodGet) {
        return platform::HttpSendRequestA(request, block, block_length, Text(), 0);
    }
    if (options.body_bytes.empty()) {
        options.body_bytes = platform::to_byte_buffer(options.body_text);
    }
    return platform::HttpSendRequestA(request, block, block_length, options.body_bytes,
                                      static_cast<std::uint32_t>(options.body_bytes.size()));
}

// Reads until the end of the body or a failed read; `body` keeps what was read either
// way. True only when the end was reached.
bool read_body(HINTERNET request, ByteBuffer& body) {
    std::uint8_t chunk[kReadChunk];
    for (;;) {
        // Reset before every read, so a failed read that leaves the count alone still ends
        // the loop.
        std::uint32_t count = 0;
        if (!platform::InternetReadFile(request, chunk, kReadChunk, &count)) {
            return false;
        }
        if (count == 0) {
            return true;
        }
        body.insert(body.end(), chunk, chunk + std::min<std::uint32_t>(count, kReadChunk));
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
    options.complete = false;
    const int method = normalise_method(options.method);
    Text block = header_block(options, url, method);
    const Text agent = agent_for(options.extra_headers);
    if (!safe_to_send(options, url, agent, block)) {
        return ByteBuffer();  // refused before any handle is opened: nothing is sent
    }
    const bool secure = platform::to_lower(platform::text_left(url, 8)) == "https://";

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

    options.extra_headers = std::move(block);
    const bool sent = send(request.get(), options, method);
    ByteBuffer body;
    const bool read_to_end = read_body(request.get(), body);
    options.complete = sent && read_to_end;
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
