// The request object on libcurl.
//
// How the object's settings map onto the transfer:
//   - SetTimeouts(resolve, connect, send, receive): resolving and connecting together, TLS
//     handshake included, are bounded by the longer of `resolve` and `connect` (when
//     either is 0, "no bound", libcurl's own connect limit of 300 s applies). Once
//     connected, `send` bounds how long the request may go without a byte going out and
//     `receive` how long the response may be awaited or read without a byte coming in.
//     The whole Send, redirects included, ends within the sum of the four (those that are
//     0 or -1 add nothing; all four unbounded: no limit), so a server that trickles its
//     answer cannot hold the request for ever. The defaults are those of the Windows
//     object: 0, 60000, 30000, 30000.
//   - A response body longer than kMaxResponseBody (platform/http_transport.h) fails the
//     Send; reading stops as soon as it passes the cap.
//   - SetProxy(2, "host:port"): an HTTP proxy for both schemes (HTTPS through CONNECT).
//     Settings 0 and 1 go direct. The environment's proxy variables are never used.
//   - Option(6, 0): redirects off. Otherwise up to 10 redirects are followed, never from
//     HTTPS to HTTP (that 3xx is the response); an 11th fails the request.
//   - The settings above last for the object's life; Open starts a new request and
//     drops the headers and the response of the previous one.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/curl_session.h"
#include "platform/header_line.h"
#include "platform/winhttp_request.h"
#include "platform/wire_url.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kMaxRedirects = 10;

struct CurlUrlDeleter {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
    void operator()(char* text) const noexcept { curl_free(text); }
};

// Scheme, host and port of an absolute http or https URL; empty scheme otherwise.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

Origin origin_of(const std::string& url) {
    std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    auto part = [&](CURLUPart which, unsigned flags) {
        char* raw = nullptr;
        if (curl_url_get(parsed.get(), which, &raw, flags) != CURLUE_OK) {
            return std::string();
        }
        std::unique_ptr<char, CurlStringDeleter> owned(raw);
        return std::string(owned.get());
    };
    Origin origin{part(CURLUPART_SCHEME, 0), part(CURLUPART_HOST, 0),
                  part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
    std::transform(origin.scheme.begin(), origin.scheme.end(), origin.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if ((origin.scheme != "http" && origin.scheme != "https") || origin.host.empty()) {
        return {};
    }
    return origin;
}

struct Header {
    Text name;
    Text value;
};

struct Request {
    Text method;
    std::string url;  // wire form
    Origin origin;    // of `url`, parsed once at Open
    std::vector<Header> headers;
};

struct Response {
    long status = 0;
    std::vector<Text> header_lines;  // of the final response only
    ByteBuffer body;
    std::string redirect_url;
};

// A header line as the object reports it: the name, ": " and the value without the blanks
// around it, however the server spaced it. A line without a colon stays as it came.
Text name_colon_value(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return Text(line);
    }
    std::string_view value = line.substr(colon + 1);
    const std::size_t first = value.find_first_not_of(" \t");
    value = first == std::string_view::npos ? std::string_view() : value.substr(first);
    value = value.substr(0, value.find_last_not_of(" \t") + 1);
    Text normal(line.substr(0, colon));
    normal += ": ";
    normal += value;
    return normal;
}

// The response's header lines as reported: folded continuation lines joined to the line
// before them (one of blanks alone adds nothing), every line as name_colon_value.
std::vector<Text> reported_lines(const std::vector<std::string>& lines) {
    std::vector<Text> reported;
    reported.reserve(lines.size());
    for (const std::string& line : lines) {
        if ((line.front() == ' ' || line.front() == '\t') && !reported.empty()) {
            const std::size_t text = line.find_first_not_of(" \t");
            if (text != std::string::npos) {
                reported.back() += ' ';
                reported.back().append(line, text);
            }
        } else {
            reported.push_back(name_colon_value(line));
        }
    }
    return reported;
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

milliseconds bound(int ms) {
    return milliseconds(std::max(ms, 0));
}

class CurlRequestObject final : public WinHttpRequest {
  public:
    void SetTimeouts(int resolve_ms, int connect_ms, int send_ms, int receive_ms) override {
        if (std::min({resolve_ms, connect_ms, send_ms, receive_ms}) < -1) {
            return;
        }
        resolve_ms_ = resolve_ms;
        connect_ms_ = connect_ms;
        send_ms_ = send_ms;
        receive_ms_ = receive_ms;
    }

    void SetProxy(int setting, const Text& server) override {
        if (setting == 0 || setting == 1) {
            proxy_.clear();
        } else if (setting == 2 && !server.empty() && is_field_value(server)) {
            proxy_ = server;
        }
    }

    void Open(const Text& method, const Text& url, bool async) override {
        request_.reset();
        response_.reset();
        // A URL with a line break or a NUL is none, and no request goes out for it: the
        // caller's Referer line holds the URL too, and would split there.
        if (async || !is_token(method) || !is_field_value(url)) {
            return;
        }
        std::string wire = url_for_wire(url);
        Origin origin = origin_of(wire);
        if (origin.scheme.empty()) {
            return;
        }
        request_ = Request{method, std::move(wire), std::move(origin), {}};
    }

    void Option(int index, int value) override {
        if (index == kWinHttpOptionEnableRedirects) {
            redirects_ = value != 0;
        }
    }

    void SetRequestHeader(const Text& name, const Text& value) override {
        if (!request_ || !is_token(name) || !is_field_value(value)) {
            return;
        }
        auto& headers = request_->headers;
        auto same = std::find_if(headers.begin(), headers.end(), [&](const Header& h) {
            return equal_ignoring_case(h.name, name);
        });
        if (same != headers.end()) {
            *same = Header{name, value};
        } else {
            headers.push_back(Header{name, value});
        }
    }

    void Send(const Text& body) override { send(body); }
    void Send(const ByteBuffer& body) override {
        send(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    }

    std::optional<ByteBuffer> ResponseBody() override {
        if (!response_) {
            return std::nullopt;
        }
        return response_->body;
    }

    std::optional<ByteBuffer> TakeResponseBody() override {
        if (!response_) {
            return std::nullopt;
        }
        return std::exchange(response_->body, ByteBuffer());
    }

    Text GetallResponseHeaders() override {
        Text text;
        if (response_) {
            for (const Text& line : response_->header_lines) {
                text += line;
                text += "\r\n";
            }
        }
        return text;
    }

    double Status() override { return response_ ? static_cast<double>(response_->status) : 0; }

  private:
    void send(std::string_view body) {
        response_.reset();
        if (!request_) {
            return;
        }
        const milliseconds total =
            bound(resolve_ms_) + bound(connect_ms_) + bound(send_ms_) + bound(receive_ms_);
        const Clock::time_point deadline = Clock::now() + total;
        Request request = *request_;
        for (int redirects = 0;; ++redirects) {
            milliseconds left{0};  // no deadline
            if (total.count() > 0) {
                left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
                if (left.count() <= 0) {
                    return;  // the time is up between two redirects: a time-out
                }
            }
            std::optional<Response> response = transfer(request, body, left);
            if (!response || !redirects_ || !is_redirect(response->status) ||
                response->redirect_url.empty()) {
                response_ = std::move(response);
                return;
            }
            Origin next = origin_of(response->redirect_url);
            if (next.scheme.empty() ||
                (request.origin.scheme == "https" && next.scheme == "http")) {
                response_ = std::move(response);  // not followed: the 3xx is the answer
                return;
            }
            if (redirects == kMaxRedirects) {
                return;  // too many: fails like a broken connection
            }
            const long status = response->status;
            if ((status == 303 && request.method != "HEAD") ||
                ((status == 301 || status == 302) && request.method == "POST")) {
                request.method = "GET";
                body = {};
            }
            if (next != request.origin) {
                // As libcurl does for its own redirects: credentials and cookies the caller
                // meant for one site are not handed to another.
                std::erase_if(request.headers, [](const Header& h) {
                    return equal_ignoring_case(h.name, "Cookie") ||
                           equal_ignoring_case(h.name, "Authorization");
                });
            }
            request.url = std::move(response->redirect_url);
            request.origin = std::move(next);
        }
    }

    // One request and its response, without following redirects, within `total` (0: no
    // deadline); nullopt on failure.
    std::optional<Response> transfer(const Request& request, std::string_view body,
                                     milliseconds total) {
        // The thread's handle, lent for this transfer only: an object handed to another
        // thread holds nothing tied to this one.
        const curl::Lease lease;
        CURL* h = lease.get();
        if (h == nullptr) {
            return std::nullopt;
        }
        curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));

        // "" switches the environment's proxy variables off; NOPROXY "" ignores no_proxy.
        curl_easy_setopt(h, CURLOPT_PROXY, proxy_.c_str());
        curl_easy_setopt(h, CURLOPT_NOPROXY, "");

        // libcurl would add these on its own; the Windows object sends only what it is given.
        const curl::Slist headers =
            curl::header_list(header_lines(request.headers), {"Accept", "Content-Type", "Expect"});
        const curl::Slist proxy_headers = proxy_header_list(request.headers);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(h, CURLOPT_PROXYHEADER, proxy_headers.get());
        curl_easy_setopt(h, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);

        curl::set_method(h, request.method, body.data(), body.size());

        curl::Limits limits;
        limits.stall = curl::StallLimits{bound(send_ms_), bound(receive_ms_)};
        if (resolve_ms_ > 0 && connect_ms_ > 0) {
            limits.connect = milliseconds(std::max(resolve_ms_, connect_ms_));
        }
        limits.total = total;

        curl::Reply reply;
        if (curl::exchange(h, reply, limits) != CURLE_OK) {
            return std::nullopt;
        }
        Response response;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
        char* location = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
            location != nullptr) {
            response.redirect_url = location;
        }
        response.header_lines = reported_lines(reply.lines);
        response.body = std::move(reply.body);
        return response;
    }

    // The caller's headers for the server. The body's framing is the transport's own,
    // and the proxy's credentials go only to the proxy.
    static std::vector<std::string> header_lines(const std::vector<Header>& headers) {
        std::vector<std::string> lines;
        lines.reserve(headers.size());
        for (const Header& h : headers) {
            if (equal_ignoring_case(h.name, "Content-Length") ||
                equal_ignoring_case(h.name, "Transfer-Encoding") ||
                equal_ignoring_case(h.name, "Proxy-Authorization")) {
                continue;
            }
            // libcurl's form for a header with an empty value is "Name;".
            lines.push_back(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
        }
        return lines;
    }

    curl::Slist proxy_header_list(const std::vector<Header>& headers) const {
        curl::Slist list;
        if (proxy_.empty()) {
            return list;
        }
        for (const Header& h : headers) {
            if (equal_ignoring_case(h.name, "Proxy-Authorization")) {
                list.reset(curl_slist_append(nullptr, (h.name + ": " + h.value).c_str()));
            }
        }
        return list;
    }

    int resolve_ms_ = 0;
    int connect_ms_ = 60000;
    int send_ms_ = 30000;
    int receive_ms_ = 30000;
    Text proxy_;
    bool redirects_ = true;
    std::optional<Request> request_;
    std::optional<Response> response_;
};

std::mutex& factory_mutex() {
    static std::mutex mutex;
    return mutex;
}

RequestObjectFactory& factory() {
    static RequestObjectFactory installed;
    return installed;
}

}  // namespace

RequestObject object_create(const Text& prog_id) {
    RequestObjectFactory installed;
    {
        std::lock_guard lock(factory_mutex());
        installed = factory();
    }
    if (installed) {
        return installed(prog_id);
    }
    if (!equal_ignoring_case(prog_id, kWinHttpProgId)) {
        return nullptr;
    }
    return std::make_shared<CurlRequestObject>();
}

void set_request_object_factory(RequestObjectFactory replacement) {
    std::lock_guard lock(factory_mutex());
    factory() = std::move(replacement);
}

}  // namespace platform
