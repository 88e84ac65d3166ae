// The calls http_request_wininet makes on the WinINet entry points, seen through a
// recording table in place of the library's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/wininet.h"
#include "tests/support/case_name.h"
#include "web/http_wininet.h"

namespace {

using platform::HINTERNET;
using web::ByteBuffer;
using web::RequestOptions;
using web::Text;

constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Turns a small integer into an opaque handle that is never dereferenced, so each entry point can
// check by value which handle it was handed.
HINTERNET fake_handle(std::uintptr_t n) {
    return reinterpret_cast<HINTERNET>(n);
}
// The handles the fake returns from open, connect and request. The tests compare the close order
// against these three values.
const HINTERNET kInternet = fake_handle(0x10);
const HINTERNET kConnection = fake_handle(0x20);
const HINTERNET kRequest = fake_handle(0x30);

// Maps a null pointer to nullopt, so a test can tell a null argument apart from an empty string.
std::optional<Text> text_or_null(const char* text) {
    return text ? std::optional<Text>(text) : std::nullopt;
}

// Records every call and answers as configured.
struct RecordingWinInet {
    // Answers.
    bool fail_open = false;
    // Each fail flag makes the matching entry point return a null handle, which is how the failure
    // cases stop the sequence at open, connect or request.
    bool fail_connect = false;
    bool fail_request = false;
    std::vector<ByteBuffer> chunks;        // one per read, then 0
    std::optional<std::size_t> fail_read;  // this read fails without touching the count
    std::optional<Text> header_block;      // none: the query fails

    // What was passed.
    std::vector<Text> calls;
    // Arguments from the InternetOpenA call. Proxy and bypass stay nullopt when they were passed
    // as null pointers.
    std::optional<Text> agent;
    std::uint32_t access_type = 0;
    std::optional<Text> proxy;
    std::optional<Text> bypass;
    Text host;
    int port = 0;
    std::uint32_t service = 0;
    Text verb;
    Text path;
    Text version;
    std::uint32_t flags = 0;
    Text sent_headers;
    std::optional<ByteBuffer> sent_body;  // none: a null body pointer
    // Holds the level and the buffer capacity that the code under test offered to HttpQueryInfoA.
    // The capacity is saved before the fake overwrites *size with the block length.
    std::uint32_t query_level = 0;
    std::uint32_t query_size = 0;
    // Holds the handles in the order they were closed, so a test can check that the request handle
    // is released first and the internet handle last.
    std::vector<HINTERNET> closed;
    // Counts every InternetReadFile call, including a failing one. Reads are not pushed onto
    // calls, so that sequence shows only the other entry points.
    std::size_t reads = 0;

    // Builds a table whose lambdas capture this. The fake must therefore outlive the installed
    // table, which the fixture ensures by owning the fake for the whole test.
    platform::WinInetFunctions table() {
        platform::WinInetFunctions t;
        // Records the agent, access type, proxy and bypass, then hands back kInternet, or null
        // when fail_open is set.
        t.InternetOpenA = [this](const char* a, std::uint32_t type, const char* p, const char* b,
                                 std::uint32_t) -> HINTERNET {
            calls.push_back("open");
            agent = text_or_null(a);
            access_type = type;
            proxy = text_or_null(p);
            bypass = text_or_null(b);
            return fail_open ? nullptr : kInternet;
        };
        // Expects to receive the internet handle and no user name or password. The port is stored
        // as passed, which lets tests see how a default or explicit port was chosen.
        t.InternetConnectA = [this](HINTERNET internet, const char* server, int p, const char* user,
                                    const char* password, std::uint32_t s, std::uint32_t,
                                    std::uintptr_t) -> HINTERNET {
            calls.push_back("connect");
            EXPECT_EQ(internet, kInternet);
            EXPECT_EQ(user, nullptr);
            EXPECT_EQ(password, nullptr);
            host = server;
            port = p;
            service = s;
            return fail_connect ? nullptr : kConnection;
        };
        // Expects a null referrer and a null accept-type list, because the Referer and Accept
        // values travel in the header block instead.
        t.HttpOpenRequestA = [this](HINTERNET connection, const char* v, const char* object,
                                    const char* ver, const char* referrer, const char** accept,
                                    std::uint32_t f, std::uintptr_t) -> HINTERNET {
            calls.push_back("request");
            EXPECT_EQ(connection, kConnection);
            EXPECT_EQ(referrer, nullptr);
            EXPECT_EQ(accept, nullptr);
            verb = v;
            path = object;
            version = ver;
            flags = f;
            return fail_request ? nullptr : kRequest;
        };
        // Copies the headers by the length given rather than up to a terminator. A null body with
        // length 0 is stored as nullopt and a non-null body as a buffer, even an empty one, so
        // tests can tell the two apart.
        t.HttpSendRequestA = [this](HINTERNET request, const char* headers,
                                    std::uint32_t headers_length, const void* body,
                                    std::uint32_t body_length) {
            calls.push_back("send");
            EXPECT_EQ(request, kRequest);
            sent_headers.assign(headers, headers_length);
            if (body == nullptr) {
                EXPECT_EQ(body_length, 0u);
                sent_body.reset();
            } else {
                const auto* bytes = static_cast<const std::uint8_t*>(body);
                sent_body = ByteBuffer(bytes, bytes + body_length);
            }
            return true;
        };
        // The n-th read delivers chunks[n]. Once the chunks run out, it reports 0 bytes, which is
        // what ends the reading loop.
        t.InternetReadFile = [this](HINTERNET request, void* buffer, std::uint32_t to_read,
                                    std::uint32_t* read) {
            EXPECT_EQ(request, kRequest);
            // The code under test is expected to ask for exactly 1024 bytes on every read. A chunk
            // must not be larger than that, because memcpy copies it whole.
            EXPECT_EQ(to_read, 1024u);
            // The counter is advanced before the failure check, so a failing read still counts
            // toward reads.
            const std::size_t n = reads++;
            // A failing read returns false and leaves *read as the caller left it. The caller must
            // still stop, not loop on the stale count.
            if (fail_read && *fail_read == n) {
                return false;
            }
            *read = 0;
            if (n < chunks.size()) {
                std::memcpy(buffer, chunks[n].data(), chunks[n].size());
                *read = static_cast<std::uint32_t>(chunks[n].size());
            }
            return true;
        };
        // Fails when no block is set or when the block plus its terminator exceeds *size. For
        // example, with 5000 offered, a 4999-byte block needs 5000 and fits, while a 5000-byte
        // block needs 5001 and fails. On success *size becomes the length without the terminator.
        t.HttpQueryInfoA = [this](HINTERNET request, std::uint32_t level, void* buffer,
                                  std::uint32_t* size, std::uint32_t* index) {
            calls.push_back("query");
            EXPECT_EQ(request, kRequest);
            EXPECT_EQ(index, nullptr);
            query_level = level;
            query_size = *size;
            if (!header_block || header_block->size() + 1 > *size) {
                return false;
            }
            std::memcpy(buffer, header_block->c_str(), header_block->size() + 1);
            *size = static_cast<std::uint32_t>(header_block->size());
            return true;
        };
        // Every close succeeds and is recorded both in calls and in closed.
        t.InternetCloseHandle = [this](HINTERNET handle) {
            calls.push_back("close");
            closed.push_back(handle);
            return true;
        };
        return t;
    }
};

// Installs the fake's table before each test and restores the real one afterwards. Each test gets
// a fresh RecordingWinInet, so answers and records never carry over.
class WinInetCalls : public testing::Test {
  protected:
    void SetUp() override { platform::replace_wininet(fake.table()); }
    void TearDown() override { platform::restore_wininet(); }

    RecordingWinInet fake;
};

// The base URL for most tests. Expected header blocks use it as the Referer value.
const Text kUrl = "http://rewrite.example/getPseudo.do";

// Method 1 is POST. The body text is sent as bytes, and both the sent headers and body are written
// back into options. The fake delivers "ok" on the first read and 0 bytes on the second.
TEST_F(WinInetCalls, RewriteStylePostMakesTheCallsInOrder) {
    fake.chunks = {ByteBuffer{'o', 'k'}};
    fake.header_block = "HTTP/1.1 200 OK\r\nContent-Length: 2";
    RequestOptions options;
    options.method = 1;
    options.body_text = "content=%41";

    const ByteBuffer body = web::http_request_wininet(kUrl, options);

    EXPECT_EQ(body, (ByteBuffer{'o', 'k'}));
    // Close appears three times because the request, connection and internet handles are each
    // released after the header query.
    EXPECT_EQ(fake.calls, (std::vector<Text>{"open", "connect", "request", "send", "query", "close",
                                             "close", "close"}));
    EXPECT_EQ(fake.reads, 2u);
    EXPECT_EQ(fake.agent, kDefaultAgent);
    EXPECT_EQ(fake.access_type, platform::INTERNET_OPEN_TYPE_DIRECT);
    EXPECT_EQ(fake.proxy, std::nullopt);
    EXPECT_EQ(fake.bypass, std::nullopt);
    EXPECT_EQ(fake.host, "rewrite.example");
    EXPECT_EQ(fake.port, 80);
    EXPECT_EQ(fake.service, platform::INTERNET_SERVICE_HTTP);
    EXPECT_EQ(fake.verb, "POST");
    EXPECT_EQ(fake.path, "/getPseudo.do");
    EXPECT_EQ(fake.version, "HTTP/1.1");
    const Text block =
        "Accept: */*\r\nReferer: " + kUrl +
        "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";
    EXPECT_EQ(fake.sent_headers, block);
    // extra_headers is overwritten with the complete block that was actually sent, defaults
    // included.
    EXPECT_EQ(options.extra_headers, block);
    const ByteBuffer sent{'c', 'o', 'n', 't', 'e', 'n', 't', '=', '%', '4', '1'};
    EXPECT_EQ(fake.sent_body, sent);
    // The body text goes out byte for byte; "%41" is not decoded.
    EXPECT_EQ(options.body_bytes, sent);
    EXPECT_EQ(fake.closed, (std::vector<HINTERNET>{kRequest, kConnection, kInternet}));
    EXPECT_EQ(options.response_headers, "HTTP/1.1 200 OK\r\nContent-Length: 2");
    EXPECT_EQ(fake.query_level, platform::HTTP_QUERY_RAW_HEADERS_CRLF);
    // A 5000-byte buffer is offered for the raw header block. That capacity sets the size limits
    // tested further down.
    EXPECT_EQ(fake.query_size, 5000u);
}

// Holds a URL and cookie/redirect options, together with the flags expected at HttpOpenRequestA
// and the port expected at InternetConnectA.
struct FlagCase {
    const char* name;
    Text url;
    std::optional<Text> cookies;
    bool no_redirect;
    std::uint32_t flags;
    int port;
};

// Lets gtest print a case by its name alone in failure messages.
void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << c.name;
}

// Inherits the fixture, so every parameter gets its own freshly installed fake.
class WinInetFlags : public WinInetCalls, public testing::WithParamInterface<FlagCase> {};

TEST_P(WinInetFlags, RequestFlagsAndPort) {
    const FlagCase& c = GetParam();
    RequestOptions options;
    options.cookies = c.cookies;
    options.no_redirect = c.no_redirect;
    web::http_request_wininet(c.url, options);
    EXPECT_EQ(fake.flags, c.flags);
    EXPECT_EQ(fake.port, c.port);
}

// The two flags expected on every request, whatever the scheme or options.
constexpr std::uint32_t kAlways =
    platform::INTERNET_FLAG_RELOAD | platform::INTERNET_FLAG_NEED_FILE;

// Plain http adds IGNORE_REDIRECT_TO_HTTPS and https adds SECURE instead, and the scheme is
// matched without regard to case. Any cookies value, even an empty one, adds NO_COOKIES, while
// nullopt does not. no_redirect adds NO_AUTO_REDIRECT. An explicit port is used as given;
// otherwise the port is 80 for http and 443 for https.
INSTANTIATE_TEST_SUITE_P(
    Flags, WinInetFlags,
    testing::Values(FlagCase{"plain", "http://a.example/", std::nullopt, false,
                             kAlways | platform::INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS, 80},
                    FlagCase{"plain_empty_cookies", "http://a.example/", Text(), false,
                             kAlways | platform::INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS |
                                 platform::INTERNET_FLAG_NO_COOKIES,
                             80},
                    FlagCase{"plain_no_redirect", "http://a.example:8080/", std::nullopt, true,
                             kAlways | platform::INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS |
                                 platform::INTERNET_FLAG_NO_AUTO_REDIRECT,
                             8080},
                    FlagCase{"secure_upper_case", "HTTPS://a.example/", std::nullopt, false,
                             kAlways | platform::INTERNET_FLAG_SECURE, 443},
                    FlagCase{"secure_cookies_no_redirect", "https://a.example/", Text("a=1"), true,
                             kAlways | platform::INTERNET_FLAG_SECURE |
                                 platform::INTERNET_FLAG_NO_COOKIES |
                                 platform::INTERNET_FLAG_NO_AUTO_REDIRECT,
                             443}),
    test_support::CaseName());

// Pairs the proxy option with the access type, proxy list and bypass value that InternetOpenA
// should receive.
struct ProxyCase {
    const char* name;
    Text url;
    Text proxy;
    std::uint32_t access_type;
    std::optional<Text> proxy_list;
    std::optional<Text> bypass;
};

void PrintTo(const ProxyCase& c, std::ostream* os) {
    *os << c.name;
}

class WinInetProxy : public WinInetCalls, public testing::WithParamInterface<ProxyCase> {};

TEST_P(WinInetProxy, InternetHandleOpenedWithTheProxyChoice) {
    const ProxyCase& c = GetParam();
    RequestOptions options;
    options.proxy = c.proxy;
    web::http_request_wininet(c.url, options);
    EXPECT_EQ(fake.access_type, c.access_type);
    EXPECT_EQ(fake.proxy, c.proxy_list);
    EXPECT_EQ(fake.bypass, c.bypass);
}

// An empty proxy opens directly, with null list and bypass. For an http URL the proxy is passed as
// "http=" plus the address; for https it is passed unchanged. In both proxy cases the bypass is an
// empty string, not null.
INSTANTIATE_TEST_SUITE_P(
    Proxies, WinInetProxy,
    testing::Values(ProxyCase{"none", "http://a.example/", "", platform::INTERNET_OPEN_TYPE_DIRECT,
                              std::nullopt, std::nullopt},
                    ProxyCase{"plain", "http://a.example/", "10.0.0.1:3128",
                              platform::INTERNET_OPEN_TYPE_PROXY, "http=10.0.0.1:3128", ""},
                    ProxyCase{"secure", "HTTPS://a.example/", "10.0.0.1:3128",
                              platform::INTERNET_OPEN_TYPE_PROXY, "10.0.0.1:3128", ""}),
    test_support::CaseName());

// Pairs request options with the verb, agent and sent header block expected from them.
struct HeaderCase {
    const char* name;
    int method;
    Text extra_headers;
    std::optional<Text> cookies;
    Text verb;
    Text agent;
    Text block;  // "URL" stands for the request URL
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class WinInetHeaders : public WinInetCalls, public testing::WithParamInterface<HeaderCase> {};

// Replaces only the first "URL" with kUrl. Each expected block contains at most one such marker.
Text with_url(Text block) {
    const std::size_t at = block.find("URL");
    if (at != Text::npos) {
        block.replace(at, 3, kUrl);
    }
    return block;
}

// Checks the block both as it reached HttpSendRequestA and as it was written back into
// options.extra_headers.
TEST_P(WinInetHeaders, VerbAgentAndHeaderBlock) {
    const HeaderCase& c = GetParam();
    RequestOptions options;
    options.method = c.method;
    options.extra_headers = c.extra_headers;
    options.cookies = c.cookies;
    web::http_request_wininet(kUrl, options);
    EXPECT_EQ(fake.verb, c.verb);
    EXPECT_EQ(fake.agent, c.agent);
    EXPECT_EQ(fake.sent_headers, with_url(c.block));
    EXPECT_EQ(options.extra_headers, with_url(c.block));
}

// Methods 0, 8 and -1 all give GET, and 3 gives PUT. Content-Type is added only for POST. Accept,
// Referer and Accept-Language are each appended only when the caller's headers lack that exact
// name; Accept-Language does not count as Accept. The agent is taken from a User-Agent line with
// surrounding blanks trimmed. A Cookie line goes last and is not given a second "Cookie:" prefix.
// When nothing is appended, the caller's closing CR LF is dropped.
INSTANTIATE_TEST_SUITE_P(
    Headers, WinInetHeaders,
    testing::Values(
        HeaderCase{"get_defaults", 0, "", std::nullopt, "GET", kDefaultAgent,
                   "Accept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn"},
        HeaderCase{"method_8_is_get", 8, "", std::nullopt, "GET", kDefaultAgent,
                   "Accept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn"},
        HeaderCase{"method_minus_1_is_get", -1, "", std::nullopt, "GET", kDefaultAgent,
                   "Accept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn"},
        HeaderCase{"put_has_no_content_type", 3, "", std::nullopt, "PUT", kDefaultAgent,
                   "Accept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn"},
        HeaderCase{"exact_user_agent", 0, "User-Agent:  Mine/2 \r\nX: y", std::nullopt, "GET",
                   "Mine/2",
                   "User-Agent:  Mine/2 \r\nX: y\r\nAccept: */*\r\nReferer: URL\r\n"
                   "Accept-Language: zh-cn"},
        HeaderCase{"user_agent_on_a_later_line", 0, "Accept: a\r\nUser-Agent: B", std::nullopt,
                   "GET", "B",
                   "Accept: a\r\nUser-Agent: B\r\nReferer: URL\r\nAccept-Language: zh-cn"},
        // The exact-case extraction misses; the value after the first colon stands in.
        HeaderCase{"lower_case_user_agent", 0, "user-agent: X", std::nullopt, "GET", "X",
                   "user-agent: X\r\nAccept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn"},
        HeaderCase{"accept_language_is_not_accept", 0, "Accept-Language: en", std::nullopt, "GET",
                   kDefaultAgent, "Accept-Language: en\r\nAccept: */*\r\nReferer: URL"},
        HeaderCase{"cookie_line", 0, "", Text("a=1"), "GET", kDefaultAgent,
                   "Accept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn\r\nCookie: a=1"},
        HeaderCase{"cookie_text_with_its_own_name", 0, "", Text("Cookie: a=1"), "GET",
                   kDefaultAgent,
                   "Accept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn\r\nCookie: a=1"},
        HeaderCase{"empty_cookies_add_no_line", 1, "", Text(), "POST", kDefaultAgent,
                   "Accept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn\r\n"
                   "Content-Type: application/x-www-form-urlencoded"},
        // The defaults follow the caller's closing CR LF without an empty line between.
        HeaderCase{"one_closing_line_break", 1, "X-A: 1\r\n", std::nullopt, "POST", kDefaultAgent,
                   "X-A: 1\r\nAccept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn\r\n"
                   "Content-Type: application/x-www-form-urlencoded"},
        HeaderCase{"closing_line_break_after_every_default", 0,
                   "Accept: a\r\nReferer: r\r\nAccept-Language: l\r\n", std::nullopt, "GET",
                   kDefaultAgent, "Accept: a\r\nReferer: r\r\nAccept-Language: l"}),
    test_support::CaseName());

// With the default method (GET), the body text is replaced by an empty but non-null body, and the
// caller's body_bytes are not overwritten.
TEST_F(WinInetCalls, GetSendsNoBodyAndLeavesBodyBytesAlone) {
    RequestOptions options;
    options.body_text = "x=1";
    options.body_bytes = {1, 2};
    web::http_request_wininet(kUrl, options);
    ASSERT_TRUE(fake.sent_body.has_value());  // the text form: an empty text
    EXPECT_TRUE(fake.sent_body->empty());
    EXPECT_EQ(options.body_bytes, (ByteBuffer{1, 2}));
}

// For POST, body_bytes take priority and the body text is ignored.
TEST_F(WinInetCalls, PostSendsBodyBytesBeforeBodyText) {
    RequestOptions options;
    options.method = 1;
    options.body_text = "zz";
    options.body_bytes = {0, 1, 2};
    web::http_request_wininet(kUrl, options);
    EXPECT_EQ(fake.sent_body, (ByteBuffer{0, 1, 2}));
    EXPECT_EQ(options.body_bytes, (ByteBuffer{0, 1, 2}));
}

// Method 5 is DELETE. With no text and no bytes, a null body pointer with length 0 is passed.
TEST_F(WinInetCalls, DeleteWithoutAnyBodySendsNullAndZero) {
    RequestOptions options;
    options.method = 5;
    web::http_request_wininet(kUrl, options);
    EXPECT_EQ(fake.verb, "DELETE");
    EXPECT_EQ(fake.sent_body, std::nullopt);
    EXPECT_TRUE(options.body_bytes.empty());
}

// Names the entry point to fail and lists the handles expected to be closed, in order.
struct FailureCase {
    const char* name;
    bool fail_open;
    bool fail_connect;
    bool fail_request;
    std::vector<HINTERNET> closed;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class WinInetFailures : public WinInetCalls, public testing::WithParamInterface<FailureCase> {};

// A failed open, connect or request gives an empty result and never reaches a read. No option is
// written back: headers are not rewritten, body bytes are not filled and cookies are not merged.
TEST_P(WinInetFailures, OpenHandlesClosedInOrderAndOptionsUntouched) {
    const FailureCase& c = GetParam();
    fake.fail_open = c.fail_open;
    fake.fail_connect = c.fail_connect;
    fake.fail_request = c.fail_request;
    RequestOptions options;
    options.method = 1;
    options.body_text = "x=1";
    options.extra_headers = "X: 1";
    options.cookies = "a=1";
    options.returned_cookies = "keep";
    options.response_headers = "keep";

    EXPECT_TRUE(web::http_request_wininet(kUrl, options).empty());

    EXPECT_EQ(fake.closed, c.closed);
    EXPECT_EQ(fake.reads, 0u);
    EXPECT_EQ(options.extra_headers, "X: 1");
    EXPECT_TRUE(options.body_bytes.empty());
    EXPECT_EQ(options.cookies, "a=1");
    EXPECT_EQ(options.returned_cookies, "keep");
    EXPECT_EQ(options.response_headers, "keep");
}

// Only handles already obtained are closed, most recent first. A failed open closes nothing, and a
// failed connect closes only the internet handle.
INSTANTIATE_TEST_SUITE_P(
    Failures, WinInetFailures,
    testing::Values(FailureCase{"open", true, false, false, {}},
                    FailureCase{"connect", false, true, false, {kInternet}},
                    FailureCase{"request", false, false, true, {kConnection, kInternet}}),
    test_support::CaseName());

// Describes a request that must be refused before any entry point is called.
struct RefusalCase {
    const char* name;
    int method;
    Text url_tail;  // after kUrl
    Text extra_headers;
    std::optional<Text> cookies;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class WinInetRefusals : public WinInetCalls, public testing::WithParamInterface<RefusalCase> {};

// Refused before the first call: no handle, nothing sent, the options as they were.
TEST_P(WinInetRefusals, NoCallAndOptionsUntouched) {
    const RefusalCase& c = GetParam();
    RequestOptions options;
    options.method = c.method;
    options.body_text = "x=1";
    options.extra_headers = c.extra_headers;
    options.cookies = c.cookies;
    options.returned_cookies = "keep";
    options.response_headers = "keep";
    // complete starts as true so the test can see a refusal reset it to false.
    options.complete = true;

    EXPECT_TRUE(web::http_request_wininet(kUrl + c.url_tail, options).empty());

    EXPECT_EQ(fake.calls, std::vector<Text>());
    EXPECT_FALSE(options.complete);
    EXPECT_EQ(options.extra_headers, c.extra_headers);
    EXPECT_TRUE(options.body_bytes.empty());
    EXPECT_EQ(options.cookies, c.cookies);
    EXPECT_EQ(options.returned_cookies, "keep");
    EXPECT_EQ(options.response_headers, "keep");
}

// Refusals cover an empty line anywhere in the final block, and a caller's Content-Length or
// Transfer-Encoding. They also cover lines that are not a plain token, colon and value: no colon,
// a blank before the colon, a continuation line, or a name with non-ASCII bytes. A CR LF that
// reaches the block through the URL or the cookies is refused too.
INSTANTIATE_TEST_SUITE_P(
    Refusals, WinInetRefusals,
    testing::Values(
        RefusalCase{"empty_line_inside", 1, "", "X-A: 1\r\n\r\nX-B: 2", std::nullopt},
        RefusalCase{"empty_line_first", 1, "", "\r\nX-A: 1", std::nullopt},
        RefusalCase{"two_closing_line_breaks", 1, "", "X-A: 1\r\n\r\n", std::nullopt},
        // Nothing is appended after this block: only the caller's own text shows the
        // empty line.
        RefusalCase{"two_closing_line_breaks_after_every_default", 0, "",
                    "Accept: a\r\nReferer: r\r\nAccept-Language: l\r\n\r\n", std::nullopt},
        // The agent is the text after the first colon, and it ends in a line break.
        RefusalCase{"agent_ends_in_a_line_break", 1, "", "X-Note: User-Agent:\r\n", std::nullopt},
        RefusalCase{"content_length", 1, "", "Content-Length: 3", std::nullopt},
        RefusalCase{"transfer_encoding", 1, "", "Transfer-Encoding: chunked", std::nullopt},
        // Lines that are not "token: value".
        RefusalCase{"line_without_a_colon", 0, "", "X-Flag", std::nullopt},
        RefusalCase{"blank_before_the_colon", 0, "", "X-A : 1", std::nullopt},
        RefusalCase{"folded_line", 0, "", "X-A: 1\r\n continued", std::nullopt},
        RefusalCase{"name_with_a_byte_of_0x80", 0, "", "X-\x80: 1", std::nullopt},
        RefusalCase{"name_in_chinese", 0, "", "\xD6\xD0\xCE\xC4: 1", std::nullopt},
        // The URL goes into the Referer line as it is.
        RefusalCase{"url_with_a_line", 0, "\r\nX-Evil: 1", "", std::nullopt},
        RefusalCase{"cookies_with_a_line", 0, "", "", Text("a=1\r\nX-Evil: 1")},
        // Cookies that name "Cookie:" go on a line of their own as they are; past their
        // start, that line is no "Name: value".
        RefusalCase{"cookies_naming_cookie_after_their_start", 0, "", "",
                    Text("a=1; Cookie: b=2")}),
    test_support::CaseName());

// With the default fake, the one read returns 0 bytes and the header query fails. Response headers
// and returned cookies are then set to empty, yet all three handles are still closed.
TEST_F(WinInetCalls, FailedExchangeGivesEmptyResultsAndClosesEverything) {
    RequestOptions options;
    const ByteBuffer body = web::http_request_wininet(kUrl, options);
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(fake.reads, 1u);
    EXPECT_EQ(options.response_headers, "");
    EXPECT_EQ(options.returned_cookies, "");
    EXPECT_EQ(fake.closed, (std::vector<HINTERNET>{kRequest, kConnection, kInternet}));
}

// A read that fills the whole 1024-byte buffer does not end the loop; only a 0-byte read does. So
// a single full chunk takes two reads.
TEST_F(WinInetCalls, BodyOfExactlyOneChunkTakesTwoReads) {
    fake.chunks = {ByteBuffer(1024, 'a')};
    RequestOptions options;
    EXPECT_EQ(web::http_request_wininet(kUrl, options), ByteBuffer(1024, 'a'));
    EXPECT_EQ(fake.reads, 2u);
}

TEST_F(WinInetCalls, FailedReadEndsTheLoopAndKeepsWhatWasRead) {
    // The failing read leaves the count as it was (1024): the loop must still end.
    fake.chunks = {ByteBuffer(1024, 'a'), ByteBuffer(1024, 'b'), ByteBuffer(10, 'c')};
    // The read at index 1 fails, so the 'b' and 'c' chunks are never delivered and only the first
    // 1024 bytes come back.
    fake.fail_read = 1;
    RequestOptions options;
    EXPECT_EQ(web::http_request_wininet(kUrl, options), ByteBuffer(1024, 'a'));
    EXPECT_EQ(fake.reads, 2u);
}

// Pads with 'p' to exactly the requested size. The size must be at least the prefix length.
Text header_block_of_size(std::size_t size) {
    Text block = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nX-Pad: ";
    block.append(size - block.size(), 'p');
    return block;
}

// 4999 bytes plus the terminator fit the 5000 offered. The Set-Cookie value up to its first ';'
// becomes returned_cookies, so the path attribute is dropped.
TEST_F(WinInetCalls, HeaderBlockOf4999BytesIsReadWhole) {
    fake.header_block = header_block_of_size(4999);
    RequestOptions options;
    web::http_request_wininet(kUrl, options);
    EXPECT_EQ(options.response_headers, *fake.header_block);
    EXPECT_EQ(options.returned_cookies, "a=1");
}

// A 5000-byte block needs 5001 bytes, so the query fails. The body is still returned, but headers
// and cookies stay empty.
TEST_F(WinInetCalls, HeaderBlockOf5000BytesIsNotRead) {
    fake.header_block = header_block_of_size(5000);
    fake.chunks = {ByteBuffer{'b'}};
    RequestOptions options;
    EXPECT_EQ(web::http_request_wininet(kUrl, options), ByteBuffer{'b'});
    EXPECT_EQ(options.response_headers, "");
    EXPECT_EQ(options.returned_cookies, "");
}

// Gives the cookies sent and the merge switch, together with the expected returned cookies and the
// cookies option afterwards.
struct CookieCase {
    const char* name;
    std::optional<Text> cookies;
    std::optional<bool> auto_merge;
    Text returned;
    std::optional<Text> cookies_after;
};

void PrintTo(const CookieCase& c, std::ostream* os) {
    *os << c.name;
}

class WinInetCookies : public WinInetCalls, public testing::WithParamInterface<CookieCase> {};

TEST_P(WinInetCookies, ReturnedCookiesAndMerge) {
    const CookieCase& c = GetParam();
    // Two Set-Cookie lines separated by another header, so collecting must skip the line in
    // between.
    fake.header_block = "HTTP/1.1 200 OK\r\nSet-Cookie: b=3; path=/\r\nX: 1\r\nSet-Cookie: c=4";
    RequestOptions options;
    options.cookies = c.cookies;
    options.auto_merge_cookies = c.auto_merge;
    web::http_request_wininet(kUrl, options);
    EXPECT_EQ(options.returned_cookies, c.returned);
    EXPECT_EQ(options.cookies, c.cookies_after);
}

// Returned cookies are the Set-Cookie name=value parts joined with "; ". When a cookies value is
// present, even empty, and the merge is not switched off, sent cookies whose names were not
// returned are appended. For example, "a=1; b=2" against returned b=3 and c=4 gives "b=3; c=4;
// a=1": b=2 is dropped and the result fills both fields. A nullopt cookies value stays nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cookies, WinInetCookies,
    testing::Values(
        CookieCase{"no_cookies_no_merge", std::nullopt, std::nullopt, "b=3; c=4", std::nullopt},
        CookieCase{"merged_into_both", Text("a=1; b=2"), std::nullopt, "b=3; c=4; a=1",
                   Text("b=3; c=4; a=1")},
        CookieCase{"empty_cookies_still_merge", Text(), std::nullopt, "b=3; c=4", Text("b=3; c=4")},
        CookieCase{"merge_switched_off", Text("a=1"), false, "b=3; c=4", Text("a=1")}),
    test_support::CaseName());

}  // namespace
