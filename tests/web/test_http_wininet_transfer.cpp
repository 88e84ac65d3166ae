// http_request_wininet against real servers on 127.0.0.1, through the libcurl WinINet.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/http_transport.h"
#include "platform/wininet.h"
#include "platform/wininet_cookie_store.h"
#include "tests/support/capture_server.h"
#include "tests/support/case_name.h"
#include "tests/support/loopback_server.h"
#include "tests/support/redirect_carry.h"
#include "web/http_wininet.h"

namespace {

using test_support::LoopbackServer;
using test_support::Scheme;
using web::ByteBuffer;
using web::RequestOptions;
using web::Text;

constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Copies each char of the text as one byte, so comparisons with a ByteBuffer are byte-exact,
// embedded zero bytes included (the size cases fill bodies from '\0').
ByteBuffer bytes_of(const std::string& text) {
    return ByteBuffer(text.begin(), text.end());
}

// Shared by every test here. SetUp empties the process cookie store so cookies set in an earlier
// test can't reach a later server. It also points the CA bundle at the trusted test certificate so
// https loopback servers verify. TearDown puts the bundle back to empty text.
class WinInetTransfer : public testing::Test {
  protected:
    void SetUp() override {
        platform::curl::clear_cookies();
        platform::set_ca_bundle(test_support::TestCertificate::trusted().cert_path);
    }
    void TearDown() override { platform::set_ca_bundle(""); }
};

// Besides what reaches the server, this checks what the call writes back into options: the header
// block it built, the body bytes taken from body_text, and the raw response head.
TEST_F(WinInetTransfer, FormPostArrivesAsSent) {
    LoopbackServer server;
    server->Post("/getPseudo.do", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("rewritten", "text/plain");
    });
    server.start();
    const Text url = server.url("/getPseudo.do");
    // The percent escapes go out as given, neither decoded nor re-encoded, so the recorded body
    // must match this text byte for byte.
    const Text form = "content=%E4%B8%AD%E6%96%87%41";
    RequestOptions options;
    // Method 1 is sent as POST, as the recorded method below shows.
    options.method = 1;
    options.body_text = form;

    const ByteBuffer body = web::http_request_wininet(url, options);

    EXPECT_EQ(body, bytes_of("rewritten"));
    ASSERT_EQ(server.request_count(), 1u);
    const test_support::RecordedRequest request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/getPseudo.do");
    EXPECT_EQ(request.body, form);
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.header("Referer"), url);
    EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("User-Agent"), kDefaultAgent);
    EXPECT_EQ(request.header("Host"), server.host_port());
    // No Cookie line is expected because SetUp emptied the store and options.cookies is left
    // unset; no Expect line is expected either.
    EXPECT_FALSE(request.has_header("Cookie"));
    EXPECT_FALSE(request.has_header("Expect"));
    // The written-back block has four lines joined by CRLF with no closing line break; the Referer
    // is the request URL itself.
    EXPECT_EQ(options.extra_headers,
              "Accept: */*\r\nReferer: " + url +
                  "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded");
    EXPECT_EQ(options.body_bytes, bytes_of(form));
    EXPECT_TRUE(options.response_headers.starts_with("HTTP/1.1 200 OK\r\n"));
}

// A caller's header line naming the agent replaces the default, whatever its case. The loop counts
// both spellings, so a default line sent alongside the caller's would give 2.
TEST_F(WinInetTransfer, CallersUserAgentLineIsTheOneSent) {
    LoopbackServer server;
    server->Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("x", "text/plain");
    });
    server.start();
    RequestOptions options;
    options.extra_headers = "user-agent: Mine/2";
    web::http_request_wininet(server.url("/"), options);
    ASSERT_EQ(server.request_count(), 1u);
    const test_support::RecordedRequest request = server.requests().at(0);
    EXPECT_EQ(request.header("User-Agent"), "Mine/2");
    int agents = 0;
    for (const auto& [name, value] : request.headers) {
        agents += (name == "User-Agent" || name == "user-agent") ? 1 : 0;
    }
    EXPECT_EQ(agents, 1);
}

class WinInetBodySize : public WinInetTransfer, public testing::WithParamInterface<std::size_t> {};

TEST_P(WinInetBodySize, BodyComesBackWhole) {
    // Byte i holds i % 251, so the pattern does not repeat at power-of-two offsets. For example,
    // byte 1024 holds 20, since 251 × 4 = 1004.
    std::string content(GetParam(), '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i % 251);  // a misplaced chunk shows
    }
    LoopbackServer server;
    server->Get("/body", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(content, "application/octet-stream");
    });
    server.start();
    EXPECT_EQ(web::http_request_wininet(server.url("/body")), bytes_of(content));
}

// Runs an empty body, 1 KiB and 1 MiB; the name generator turns them into bytes_0, bytes_1024 and
// bytes_1048576.
INSTANTIATE_TEST_SUITE_P(Sizes, WinInetBodySize,
                         testing::Values(std::size_t{0}, std::size_t{1024},
                                         std::size_t{1024 * 1024}),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return "bytes_" + std::to_string(info.param);
                         });

// One row of the wire table. The request is built from method, path, extra_headers and body, then
// the raw bytes the server captures are checked.
struct WireCase {
    const char* name;
    int method;
    Text path;
    Text extra_headers;
    Text body;
    Text on_wire;  // a line the one request carries; empty: refused, nothing on the wire
};

// Lets gtest print just the case name for a failing row, instead of dumping the struct's bytes.
void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.name;
}

class WinInetWire : public WinInetTransfer, public testing::WithParamInterface<WireCase> {};

// What the server reads: no request at all, or exactly one with nothing after it. A text
// that ends the head early shows as a second request (or as bytes left over).
TEST_P(WinInetWire, RefusedOrExactlyOneRequest) {
    // CaptureServer records the raw bytes of each connection, so smuggled lines or a second
    // request stay visible instead of being parsed away.
    const WireCase& c = GetParam();
    test_support::CaptureServer server;
    RequestOptions options;
    options.method = c.method;
    options.extra_headers = c.extra_headers;
    options.body_text = c.body;

    const ByteBuffer body = web::http_request_wininet(server.url(c.path), options);

    const std::vector<std::string> wire = server.take();
    // A refused case must leave no trace: nothing captured, an empty body, complete false, and
    // extra_headers not rewritten into a built block (unlike the form-post case).
    if (c.on_wire.empty()) {
        EXPECT_EQ(wire, std::vector<std::string>());
        EXPECT_TRUE(body.empty());
        EXPECT_FALSE(options.complete);
        EXPECT_EQ(options.extra_headers, c.extra_headers);
        return;
    }
    // Exactly one connection is expected. split_requests must find one request head with no bytes
    // left after it, so any early end of the head fails here.
    ASSERT_EQ(wire.size(), 1u);
    std::string rest;
    const auto requests = test_support::split_requests(wire[0], &rest);
    ASSERT_EQ(requests.size(), 1u) << wire[0];
    EXPECT_EQ(rest, "");
    EXPECT_TRUE(test_support::is_clean_head(requests[0].head)) << requests[0].head;
    // Surrounding on_wire with CRLF on both sides makes it match only a whole header line, not
    // part of a longer one.
    EXPECT_NE(requests[0].head.find("\r\n" + c.on_wire + "\r\n"), std::string::npos)
        << requests[0].head;
    EXPECT_EQ(body, bytes_of("ok"));
    EXPECT_TRUE(options.complete);
}

// This text is 33 bytes: 22 for the request line, 9 for the Host line and 2 for the blank line.
// That is the Content-Length the last row expects when it goes out as a body.
const Text kSecondRequest = "GET /second HTTP/1.1\r\nHost: a\r\n\r\n";

// Rows with empty on_wire must be refused before sending. Each other row must send one clean
// request carrying that line.
INSTANTIATE_TEST_SUITE_P(
    Texts, WinInetWire,
    testing::Values(
        // The agent is the text after the first colon of the block, line breaks and all.
        WireCase{"empty_line_then_agent_name", 1, "/x", "X-A: 1\r\n\r\nX-Note: User-Agent:", "a=1",
                 ""},
        WireCase{"agent_fallback_ends_in_a_line_break", 1, "/x", "X-Note: User-Agent:\r\n", "a=1",
                 ""},
        WireCase{"empty_agent_value_falls_back", 1, "/x", "X-A: 1\r\nX-Note: User-Agent:\r\n",
                 "a=1", ""},
        WireCase{"lower_case_agent_line", 1, "/x", "user-agent: 1\r\nX-Note: User-Agent:\r\n",
                 "a=1", ""},
        // The text search takes the lead byte and the CR after it for one character.
        WireCase{"lead_byte_before_the_line_break", 1, "/x", "X-Note: User-Agent: \xB0\r\n", "a=1",
                 ""},
        WireCase{"content_length_short_of_the_body", 1, "/x", "Content-Length: 0", kSecondRequest,
                 ""},
        WireCase{"line_in_the_url", 0, "/x\r\nX-Evil: 1", "", "", ""},
        WireCase{"one_closing_line_break", 1, "/x", "X-A: 1\r\n", "a=1", "X-A: 1"},
        WireCase{"agent_line_with_a_closing_line_break", 0, "/x", "User-Agent: Mine/2\r\n", "",
                 "User-Agent: Mine/2"},
        WireCase{"request_in_the_body_stays_body", 1, "/x", "", kSecondRequest,
                 "Content-Length: 33"}),
    test_support::CaseName());

// The caller's "c=3; b=1" goes out as given. The server's Set-Cookie b=2 replaces b=1, and the
// merge here reads a, b, c. The merged text lands in both returned_cookies and cookies, and
// response_headers keeps the status line with no closing CRLF.
TEST_F(WinInetTransfer, ResponseHeadersAndCookiesMergedWithTheSentOnes) {
    LoopbackServer server;
    server->Get("/c", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "a=1; Path=/");
        res.set_header("X-Test", "v");
        res.set_header("Set-Cookie", "b=2");
        res.set_content("ok", "text/plain");
    });
    server.start();
    RequestOptions options;
    options.cookies = "c=3; b=1";

    EXPECT_EQ(web::http_request_wininet(server.url("/c"), options), bytes_of("ok"));

    EXPECT_EQ(server.requests().at(0).header("Cookie"), "c=3; b=1");
    const Text& headers = options.response_headers;
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n")) << headers;
    EXPECT_NE(headers.find("\r\nX-Test: v"), Text::npos) << headers;
    EXPECT_FALSE(headers.ends_with("\r\n")) << headers;
    EXPECT_EQ(options.returned_cookies, "a=1; b=2; c=3");
    EXPECT_EQ(options.cookies, "a=1; b=2; c=3");
}

// By default the redirect is followed, and response_headers describe the final answer. With
// no_redirect set, the 302 answer's own body and status come back.
TEST_F(WinInetTransfer, RedirectFollowedUnlessSwitchedOff) {
    LoopbackServer server;
    server->Get("/old", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/new");
        res.set_content("moved", "text/plain");
    });
    server->Get("/new", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Final", "1");
        res.set_content("new", "text/plain");
    });
    server.start();

    RequestOptions follow;
    EXPECT_EQ(web::http_request_wininet(server.url("/old"), follow), bytes_of("new"));
    EXPECT_TRUE(follow.response_headers.starts_with("HTTP/1.1 200")) << follow.response_headers;
    EXPECT_NE(follow.response_headers.find("X-Final: 1"), Text::npos);

    RequestOptions stay;
    stay.no_redirect = true;
    EXPECT_EQ(web::http_request_wininet(server.url("/old"), stay), bytes_of("moved"));
    EXPECT_TRUE(stay.response_headers.starts_with("HTTP/1.1 302")) << stay.response_headers;
}

class WinInetRedirectCarry : public WinInetTransfer,
                             public testing::WithParamInterface<test_support::CarryCase> {};

// RedirectPair sets up a redirect either within one server or to a second one. The carried cookie
// and Authorization line may reach only the host they were given for.
TEST_P(WinInetRedirectCarry, CookieAndLoginStayWithTheirHost) {
    test_support::RedirectPair servers(GetParam().same_server);
    RequestOptions options;
    options.cookies = test_support::kCarriedCookie;
    options.extra_headers = "Authorization: " + test_support::kCarriedLogin;
    EXPECT_EQ(web::http_request_wininet(servers.url(), options), bytes_of("end"));
    servers.expect_carried_only_on_the_same_server();
}

INSTANTIATE_TEST_SUITE_P(Table, WinInetRedirectCarry, testing::ValuesIn(test_support::kCarryCases),
                         test_support::CaseName());

// A plain http request through a forward proxy names the absolute URL as its target, which is what
// the proxy records.
TEST_F(WinInetTransfer, PlainRequestGoesThroughTheProxy) {
    LoopbackServer origin;
    origin->Get("/p", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("via", "text/plain");
    });
    origin.start();
    test_support::ForwardProxy proxy;
    RequestOptions options;
    options.proxy = proxy.address();

    EXPECT_EQ(web::http_request_wininet(origin.url("/p"), options), bytes_of("via"));
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests().at(0).target, origin.url("/p"));
}

// The first call leaves cookies unset, so the process store keeps session=s1, and the second call
// sends it. Assigning empty text to cookies differs from leaving it unset.
TEST_F(WinInetTransfer, WithoutCookiesTheProcessStoreCarriesThem) {
    LoopbackServer server;
    server->Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=s1; Path=/");
    });
    server->Get("/next", [](const httplib::Request&, httplib::Response&) {});
    server.start();

    web::http_request_wininet(server.url("/set"));
    web::http_request_wininet(server.url("/next"));
    RequestOptions own_cookies;
    own_cookies.cookies = "";
    web::http_request_wininet(server.url("/next"), own_cookies);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].header("Cookie"), "session=s1");
    // Given cookies, even empty, switch the store off.
    EXPECT_FALSE(requests[2].has_header("Cookie"));
}

// The provider announces 100 bytes, writes 10, then ends the connection.
TEST_F(WinInetTransfer, BodyCutShortKeepsWhatArrived) {
    LoopbackServer server;
    server->Get("/cut", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(100, "text/plain",
                                 [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     sink.write("0123456789", 10);
                                     return false;  // the connection ends here
                                 });
    });
    server.start();
    RequestOptions options;
    // The 10 bytes that arrived are returned as the body, while the response head still announces
    // 100.
    EXPECT_EQ(web::http_request_wininet(server.url("/cut"), options), bytes_of("0123456789"));
    EXPECT_NE(options.response_headers.find("Content-Length: 100"), Text::npos)
        << options.response_headers;
}

// Counts the handles the real table opens and closes.
struct HandleCount {
    // Only non-null handles count, so opened equal to closed means every handle obtained was given
    // back.
    int opened = 0;
    int closed = 0;
    // Counts closes the real function reported as failed; a double close would show up here.
    int failed_closes = 0;
};

// Wraps the three open functions and the close function of the current table, then installs the
// copy. Each wrapper captures the real table by value, so it still reaches the real functions
// after the swap. The caller must call restore_wininet while count is still alive, because the
// wrappers hold a reference to it.
void count_handles(HandleCount& count) {
    platform::WinInetFunctions real = platform::wininet();
    platform::WinInetFunctions counted = real;
    auto count_open = [&count](platform::HINTERNET handle) {
        count.opened += handle != nullptr ? 1 : 0;
        return handle;
    };
    counted.InternetOpenA = [real, count_open](auto... args) {
        return count_open(real.InternetOpenA(args...));
    };
    counted.InternetConnectA = [real, count_open](auto... args) {
        return count_open(real.InternetConnectA(args...));
    };
    counted.HttpOpenRequestA = [real, count_open](auto... args) {
        return count_open(real.HttpOpenRequestA(args...));
    };
    counted.InternetCloseHandle = [real, &count](platform::HINTERNET handle) {
        const bool closed = real.InternetCloseHandle(handle);
        (closed ? count.closed : count.failed_closes) += 1;
        return closed;
    };
    platform::replace_wininet(counted);
}

TEST_F(WinInetTransfer, UnreachableHostGivesEmptyResultsAndClosesEveryHandle) {
    HandleCount count;
    count_handles(count);
    // closed_port gives a port with no listener, so the exchange fails at connecting.
    const Text url = "http://127.0.0.1:" + std::to_string(test_support::closed_port()) + "/x";
    RequestOptions options;
    const ByteBuffer body = web::http_request_wininet(url, options);
    // Restored straight after the call, before any check, so later tests never run through
    // wrappers that point at this test's stack.
    platform::restore_wininet();

    EXPECT_TRUE(body.empty());
    EXPECT_EQ(options.response_headers, "");
    EXPECT_EQ(options.returned_cookies, "");
    // All three open calls yield a handle before the failure, and each is closed exactly once.
    EXPECT_EQ(count.opened, 3);
    EXPECT_EQ(count.closed, 3);
    EXPECT_EQ(count.failed_closes, 0);
}

// Succeeds only because SetUp installed the trusted certificate's bundle.
TEST_F(WinInetTransfer, TrustedCertificateAccepted) {
    LoopbackServer server(Scheme::https);
    server->Get("/s", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    server.start();
    RequestOptions options;
    EXPECT_EQ(web::http_request_wininet(server.url("/s"), options), bytes_of("secure"));
    EXPECT_TRUE(options.response_headers.starts_with("HTTP/1.1 200")) << options.response_headers;
}

// A refused certificate fails during the handshake, so the server records no HTTP request. Counts
// are compared with each other rather than fixed, since how many handles open before the failure
// is not asserted.
TEST_F(WinInetTransfer, UntrustedCertificateRefused) {
    LoopbackServer server(Scheme::https, test_support::TestCertificate::untrusted());
    server->Get("/s", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    server.start();
    HandleCount count;
    count_handles(count);
    RequestOptions options;
    const ByteBuffer body = web::http_request_wininet(server.url("/s"), options);
    platform::restore_wininet();

    EXPECT_TRUE(body.empty());
    EXPECT_EQ(options.response_headers, "");
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(count.closed, count.opened);
}

}  // namespace
