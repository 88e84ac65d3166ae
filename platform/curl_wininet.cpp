#include "platform/curl_wininet.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/curl_session.h"
#include "platform/header_line.h"
#include "platform/wininet_cookie_store.h"
#include "platform/wire_url.h"

namespace platform {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{60000};
constexpr std::chrono::milliseconds kStallTimeout{60000};
constexpr long kMaxRedirects = 30;

std::atomic<long long> exchange_deadline_ms{kWinInetExchangeDeadline.count()};

struct Session {
    std::string agent;
    bool proxied = false;
    std::string proxy_list;
};

struct Connection {
    Session session;
    std::string host;
    int port = 0;  // 0: the scheme's default
};

struct Response {
    std::optional<std::string> raw_headers;  // once a whole header block arrived
    ByteBuffer body;
    std::size_t read_position = 0;
    bool complete = false;  // the transfer ended without a failure
};

struct Request {
    Connection connection;
    std::string verb;
    std::string object;
    bool http_1_0 = false;
    std::uint32_t flags = 0;
    std::optional<Response> response;  // after a send
};

using Record = std::variant<Session, Connection, Request>;

// Every open handle, by its number. Numbers are never reused, so a closed or made-up
// handle finds nothing.
struct Registry {
    std::mutex mutex;
    std::map<std::uintptr_t, Record> records;
    std::uintptr_t next = 1;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

HINTERNET add_record(Record record) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const std::uintptr_t number = r.next++;
    r.records.emplace(number, std::move(record));
    return reinterpret_cast<HINTERNET>(number);
}

// A copy of the record of `handle` when it holds a T.
template <typename T>
std::optional<T> record_copy(HINTERNET handle) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.records.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == r.records.end() || !std::holds_alternative<T>(found->second)) {
        return std::nullopt;
    }
    return std::get<T>(found->second);
}

// Runs `work` on the request of `handle` under the registry's lock; false when there is
// no such request.
template <typename Work>
bool with_request(HINTERNET handle, Work&& work) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.records.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == r.records.end() || !std::holds_alternative<Request>(found->second)) {
        return false;
    }
    return work(std::get<Request>(found->second));
}

// The proxy for `scheme` from a proxy list: an entry "scheme=address" serves that
// scheme alone, a bare "address" every scheme; the first fitting entry wins.
std::optional<std::string> proxy_for(const std::string& list, std::string_view scheme) {
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find_first_of("; \t", start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string_view entry = std::string_view(list).substr(start, end - start);
        start = end + 1;
        if (entry.empty()) {
            continue;
        }
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            return std::string(entry);
        }
        if (equal_ignoring_case(entry.substr(0, equals), scheme) && equals + 1 < entry.size()) {
            return std::string(entry.substr(equals + 1));
        }
    }
    return std::nullopt;
}

// The path as it goes on the request line, in the same wire form as the request
// object's URLs: no byte of it can break the line.
std::string request_target(const std::string& object) {
    const std::string target = url_for_wire(object);
    return target.starts_with('/') ? target : "/" + target;
}

// The lines of a header block (checked with is_header_block), empty ones dropped.
std::vector<std::string> header_lines(std::string_view block) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= block.size();) {
        std::size_t end = block.find("\r\n", start);
        if (end == std::string_view::npos) {
            end = block.size();
        }
        if (end > start) {
            lines.emplace_back(block.substr(start, end - start));
        }
        start = end + 2;
    }
    return lines;
}

std::string raw_header_block(const curl::Reply& reply) {
    std::string block = reply.status_line;
    for (std::size_t i = 0; i < reply.head_lines; ++i) {
        block.append("\r\n").append(reply.lines[i]);
    }
    return block;
}

HINTERNET open_internet(const char* agent, std::uint32_t access_type, const char* proxy,
                        const char* /*proxy_bypass*/, std::uint32_t /*flags*/) {
    Session session;
    session.agent = agent != nullptr ? agent : "";
    // The agent goes out as a header value: a line break in it would end the line, or the
    // whole head, early.
    if (!is_field_value(session.agent)) {
        return nullptr;
    }
    if (access_type == INTERNET_OPEN_TYPE_PROXY) {
        if (proxy == nullptr || *proxy == '\0') {
            return nullptr;
        }
        session.proxied = true;
        session.proxy_list = proxy;
    }
    return add_record(std::move(session));
}

bool acceptable_host(const char* server) {
    if (server == nullptr || *server == '\0') {
        return false;
    }
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    return url && curl_url_set(url.get(), CURLUPART_HOST, server, 0) == CURLUE_OK;
}

HINTERNET connect_internet(HINTERNET internet, const char* server, int port, const char* /*user*/,
                           const char* /*password*/, std::uint32_t service, std::uint32_t /*flags*/,
                           std::uintptr_t /*context*/) {
    const std::optional<Session> session = record_copy<Session>(internet);
    if (!session || service != INTERNET_SERVICE_HTTP || port < 0 || port > 65535 ||
        !acceptable_host(server)) {
        return nullptr;
    }
    return add_record(Connection{*session, server, port});
}

HINTERNET open_request(HINTERNET connection, const char* verb, const char* object,
                       const char* version, const char* /*referrer*/, const char** /*accept_types*/,
                       std::uint32_t flags, std::uintptr_t /*context*/) {
    const std::optional<Connection> parent = record_copy<Connection>(connection);
    if (!parent) {
        return nullptr;
    }
    Request request;
    request.connection = *parent;
    request.verb = verb != nullptr && *verb != '\0' ? verb : "GET";
    // libcurl puts the verb on the request line as given.
    if (!is_token(request.verb)) {
        return nullptr;
    }
    request.object = object != nullptr ? object : "/";
    request.http_1_0 = version != nullptr && std::strcmp(version, "HTTP/1.0") == 0;
    request.flags = flags;
    return add_record(std::move(request));
}

bool send_request(HINTERNET handle, const char* headers, std::uint32_t headers_length,
                  const void* body, std::uint32_t body_length) {
    const std::optional<Request> request = record_copy<Request>(handle);
    if (!request || (body == nullptr && body_length > 0) ||
        (headers == nullptr && headers_length > 0)) {
        return false;
    }
    const std::string_view block =
        headers != nullptr ? std::string_view(headers, headers_length) : std::string_view();
    if (!is_header_block(block)) {
        // A caller's text could start a header line or a request of its own, or reframe
        // the body. Nothing goes out, and an earlier response on the handle is gone as
        // after any send.
        with_request(handle, [](Request& open) {
            open.response = Response{};
            return true;
        });
        return false;
    }
    const Connection& connection = request->connection;
    const bool secure = (request->flags & INTERNET_FLAG_SECURE) != 0;
    const char* scheme = secure ? "https" : "http";
    const bool with_cookies = (request->flags & INTERNET_FLAG_NO_COOKIES) == 0;

    curl::Reply reply;
    CURLcode result = CURLE_FAILED_INIT;
    // libcurl keeps cookies across a reset: a transfer with the cookie engine gets a
    // handle of its own.
    const curl::Lease lease(with_cookies);
    if (CURL* h = lease.get()) {
        std::string url = std::string(scheme) + "://" + connection.host;
        if (connection.port != 0) {
            url += ":" + std::to_string(connection.port);
        }
        url += request_target(request->object);
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION,
                         request->http_1_0 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
        curl::set_method(h, request->verb, body, body_length);

        // libcurl's own additions that the request would not otherwise carry.
        const curl::Slist header_list =
            curl::header_list(header_lines(block), {"Content-Type", "Expect"});
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
        if (!connection.session.agent.empty()) {
            curl_easy_setopt(h, CURLOPT_USERAGENT, connection.session.agent.c_str());
        }

        std::optional<std::string> proxy;
        if (connection.session.proxied) {
            proxy = proxy_for(connection.session.proxy_list, scheme);
        }
        // The empty text keeps libcurl from taking a proxy from the environment.
        curl_easy_setopt(h, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
        curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

        if ((request->flags & INTERNET_FLAG_NO_AUTO_REDIRECT) != 0) {
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        } else {
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
            const bool to_https =
                secure || (request->flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS);
            curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                             secure     ? "https"
                             : to_https ? "http,https"
                                        : "http");
        }

        curl::Limits limits;
        limits.stall = curl::StallLimits{kStallTimeout, kStallTimeout};
        limits.connect = kConnectTimeout;
        limits.total = std::chrono::milliseconds(exchange_deadline_ms.load());

        std::vector<std::string> loaded;
        if (with_cookies) {
            loaded = curl::load_cookies(h);
        }
        result = curl::exchange(h, reply, limits);
        if (with_cookies) {
            curl::store_cookies(h, loaded);
        }
    }

    Response response;
    if (reply.head_complete) {
        response.raw_headers = raw_header_block(reply);
        response.body = std::move(reply.body);
        response.complete = result == CURLE_OK;
    }
    with_request(handle, [&](Request& open) {
        open.response = std::move(response);
        return true;
    });
    return result == CURLE_OK;
}

bool read_file(HINTERNET handle, void* buffer, std::uint32_t to_read, std::uint32_t* read) {
    if (read == nullptr) {
        return false;
    }
    *read = 0;
    if (buffer == nullptr && to_read > 0) {
        return false;
    }
    return with_request(handle, [&](Request& request) {
        if (!request.response || !request.response->raw_headers) {
            return false;
        }
        Response& response = *request.response;
        const std::size_t left = response.body.size() - response.read_position;
        if (left == 0 && !response.complete) {
            return false;  // the body broke off: its end was never reached
        }
        const std::size_t count = std::min<std::size_t>(left, to_read);
        if (count > 0) {
            std::memcpy(buffer, response.body.data() + response.read_position, count);
        }
        response.read_position += count;
        *read = static_cast<std::uint32_t>(count);
        return true;
    });
}

bool query_info(HINTERNET handle, std::uint32_t info_level, void* buffer,
                std::uint32_t* buffer_length, std::uint32_t* /*index*/) {
    if (info_level != HTTP_QUERY_RAW_HEADERS_CRLF || buffer_length == nullptr) {
        return false;
    }
    return with_request(handle, [&](Request& request) {
        if (!request.response || !request.response->raw_headers) {
            return false;
        }
        const std::string& block = *request.response->raw_headers;
        if (buffer == nullptr || *buffer_length < block.size() + 1) {
            *buffer_length = static_cast<std::uint32_t>(block.size() + 1);
            return false;
        }
        std::memcpy(buffer, block.c_str(), block.size() + 1);
        *buffer_length = static_cast<std::uint32_t>(block.size());
        return true;
    });
}

bool close_handle(HINTERNET handle) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.records.erase(reinterpret_cast<std::uintptr_t>(handle)) > 0;
}

}  // namespace

void set_wininet_exchange_deadline(std::chrono::milliseconds deadline) {
    exchange_deadline_ms.store(deadline.count());
}

WinInetFunctions curl_wininet_functions() {
    return WinInetFunctions{
        .InternetOpenA = open_internet,
        .InternetConnectA = connect_internet,
        .HttpOpenRequestA = open_request,
        .HttpSendRequestA = send_request,
        .InternetReadFile = read_file,
        .HttpQueryInfoA = query_info,
        .InternetCloseHandle = close_handle,
    };
}

}  // namespace platform
