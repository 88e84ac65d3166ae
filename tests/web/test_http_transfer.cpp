// Real transfers through http_request_winhttp against servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/http_transport.h"
#include "tests/support/case_name.h"
#include "tests/support/long_wait.h"
#include "tests/support/loopback_server.h"
#include "tests/support/redirect_carry.h"
#include "web/http_winhttp.h"

namespace web {
namespace {

using test_support::LoopbackServer;
using test_support::Scheme;
using test_support::TestCertificate;
using Clock = std::chrono::steady_clock;

// 512 bytes running 0 to 255 twice, so a body holding zero bytes and every high byte must come
// back unchanged; the header check below expects Content-Length 512.
ByteBuffer every_byte_value() {
    ByteBuffer bytes;
    for (int i = 0; i < 512; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i % 256));
    }
    return bytes;
}

// Copies byte for byte, zero bytes included, so bodies can be compared with the strings the server
// routes use.
std::string as_string(const ByteBuffer& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
ByteBuffer as_bytes(const std::string& text) {
    return ByteBuffer(text.begin(), text.end());
}

class Transfer : public testing::Test {
  protected:
    // SetUp points certificate checks at the test certificate so the https servers verify.
    // TearDown calls resume_transfers because an abort keeps later transfers failing until
    // resumed, as the abort test shows; without it one aborting test would fail those after it.
    void SetUp() override {
        platform::http_global_init();
        platform::set_ca_bundle(TestCertificate::trusted().cert_path);
    }
    void TearDown() override { platform::resume_transfers(); }

    // A server with the routes the tests share.
    static void add_routes(LoopbackServer& server) {
        // Routes: /bytes with an X-Test header, /empty, /missing with status 404 and a body,
        // /cookies with two Set-Cookie lines, and /echo answering "METHOD:body" for five methods,
        // so a test sees what the server received.
        server->Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Test", "yes");
            res.set_content(as_string(every_byte_value()), "application/octet-stream");
        });
        server->Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/plain");
        });
        server->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server->Get("/cookies", [](const httplib::Request&, httplib::Response& res) {
            // Two separate Set-Cookie lines; the first carries attributes that cookie extraction
            // cuts off at its first semicolon.
            res.headers.emplace("Set-Cookie", "b=3; Path=/; HttpOnly");
            res.headers.emplace("Set-Cookie", "c=4");
            res.set_content("cookies", "text/plain");
        });
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + ":" + req.body, "text/plain");
        };
        server->Post("/echo", echo);
        server->Put("/echo", echo);
        server->Delete("/echo", echo);
        server->Options("/echo", echo);
        server->Get("/echo", echo);
    }
};

class TransferBothSchemes : public Transfer, public testing::WithParamInterface<Scheme> {};

TEST_P(TransferBothSchemes, BodyStatusAndHeadersComeBackExactly) {
    LoopbackServer server(GetParam());
    add_routes(server);
    server.start();

    RequestOptions options;
    // The call fills status and response_headers in options. response_headers holds the header
    // lines, each ended by CRLF, without the status line, so nothing there starts with "HTTP/".
    EXPECT_EQ(http_request_winhttp(server.url("/bytes"), options), every_byte_value());
    EXPECT_EQ(options.status, 200);
    EXPECT_EQ(options.response_headers.rfind("HTTP/", 0), std::string::npos);
    EXPECT_NE(options.response_headers.find("X-Test: yes\r\n"), std::string::npos);
    EXPECT_NE(options.response_headers.find("Content-Length: 512\r\n"), std::string::npos);

    // The default headers reach the server, and Referer repeats the requested URL. With cookies
    // left unset no Cookie header goes out, and no Accept-Encoding is sent either.
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.header("Referer"), server.url("/bytes"));
    EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    EXPECT_FALSE(request.has_header("Cookie"));
    EXPECT_FALSE(request.has_header("Accept-Encoding"));

    RequestOptions empty;
    EXPECT_TRUE(http_request_winhttp(server.url("/empty"), empty).empty());
    EXPECT_EQ(empty.status, 200);

    RequestOptions missing;  // an error status is a response like any other
    EXPECT_EQ(http_request_winhttp(server.url("/missing"), missing), as_bytes("not here"));
    EXPECT_EQ(missing.status, 404);
}

TEST_P(TransferBothSchemes, PostBodyBytesArriveExactly) {
    LoopbackServer server(GetParam());
    add_routes(server);
    server.start();

    RequestOptions options;
    // Method 1 is POST. body_bytes wins over body_text: the echo returns only the bytes, and a
    // POST gets the form Content-Type.
    options.method = 1;
    options.body_bytes = every_byte_value();
    options.body_text = "ignored";
    EXPECT_EQ(http_request_winhttp(server.url("/echo"), options),
              as_bytes("POST:" + as_string(every_byte_value())));
    EXPECT_EQ(server.requests().at(0).header("Content-Type"), "application/x-www-form-urlencoded");
}

INSTANTIATE_TEST_SUITE_P(Schemes, TransferBothSchemes, testing::Values(Scheme::http, Scheme::https),
                         [](const testing::TestParamInfo<Scheme>& info) {
                             return info.param == Scheme::http ? "Http" : "Https";
                         });

// method indexes the function's method table, as the rows show: 0 GET, 1 POST, 2 HEAD, 3 PUT, 4
// OPTIONS, 5 DELETE.
struct MethodCase {
    const char* name;
    int method;
    const char* body_text;
    const char* answer;  // what /echo returns: the method the server saw and the body
};

class TransferMethods : public Transfer, public testing::WithParamInterface<MethodCase> {};

TEST_P(TransferMethods, ServerSeesTheMethodAndBody) {
    LoopbackServer server;
    add_routes(server);
    server.start();
    RequestOptions options;
    options.method = GetParam().method;
    options.body_text = GetParam().body_text;
    EXPECT_EQ(as_string(http_request_winhttp(server.url("/echo"), options)), GetParam().answer);
    EXPECT_EQ(options.status, 200);
}

INSTANTIATE_TEST_SUITE_P(Table, TransferMethods,
                         testing::Values(MethodCase{"Get", 0, "", "GET:"},
                                         MethodCase{"Post", 1, "", "POST:"},
                                         MethodCase{"PostWithBody", 1, "k=v", "POST:k=v"},
                                         // No body comes back.
                                         MethodCase{"Head", 2, "", ""},
                                         MethodCase{"Put", 3, "put me", "PUT:put me"},
                                         MethodCase{"Options", 4, "", "OPTIONS:"},
                                         MethodCase{"Delete", 5, "", "DELETE:"}),
                         test_support::CaseName());

// Given cookies go out unchanged as the Cookie header. The values b=3 and c=4 are extracted and
// merged ahead of the given "a=1; b=2". That list's b=2 is dropped because b is already present,
// giving "b=3; c=4; a=1" in both returned_cookies and cookies.
TEST_F(Transfer, CookiesAreSentExtractedAndMerged) {
    LoopbackServer server;
    add_routes(server);
    server.start();

    RequestOptions options;
    options.cookies = "a=1; b=2";
    http_request_winhttp(server.url("/cookies"), options);
    EXPECT_EQ(server.requests().at(0).header("Cookie"), "a=1; b=2");
    EXPECT_EQ(options.returned_cookies, "b=3; c=4; a=1");
    EXPECT_EQ(options.cookies, "b=3; c=4; a=1");

    // Carried into the next request, the merged list is what goes out.
    http_request_winhttp(server.url("/empty"), options);
    // /empty sets no cookie, so merging with nothing leaves the list as it was.
    EXPECT_EQ(server.requests().at(1).header("Cookie"), "b=3; c=4; a=1");
    EXPECT_EQ(options.cookies, "b=3; c=4; a=1");
}

TEST_F(Transfer, HeaderValueWithBareLineFeedIsNotSent) {
    LoopbackServer server;
    add_routes(server);
    server.start();
    RequestOptions options;
    // Lines are split at CRLF only, so "X-A: 1\nInjected: yes" is a single line with a bare LF in
    // its value. That whole line is not sent: neither X-A nor Injected arrives, while X-B after
    // the CRLF does.
    options.extra_headers = "X-A: 1\nInjected: yes\r\nX-B: 2";
    http_request_winhttp(server.url("/empty"), options);
    ASSERT_EQ(options.status, 200);
    const auto request = server.requests().at(0);
    EXPECT_FALSE(request.has_header("Injected"));
    EXPECT_FALSE(request.has_header("X-A"));
    EXPECT_EQ(request.header("X-B"), "2");
}

// The caller's Referer line holds the URL: a line break in the URL would give it a header
// line of its own. Such a URL is none, and nothing is sent.
TEST_F(Transfer, UrlWithLineBreakOrNulSendsNothing) {
    LoopbackServer server;
    add_routes(server);
    server.start();
    // The NUL tail is built with an explicit length because a literal would stop at the NUL. Each
    // URL ends with status 0 and an empty body, and the server counts no request at all.
    for (const std::string& tail :
         {std::string("\r\nX-Evil: 1"), std::string("\nX-Evil: 1"), std::string("\0X", 2)}) {
        SCOPED_TRACE(testing::PrintToString(tail));
        RequestOptions options;
        EXPECT_TRUE(http_request_winhttp(server.url("/empty") + tail, options).empty());
        EXPECT_EQ(options.status, 0);
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Transfer, ResponseHeaderLinesComeAsNameColonSpaceValue) {
    // Folded lines join their header (a continuation of blanks alone adds nothing), and
    // the blanks around a value are the server's own: a cookie sent without the space
    // after the colon is a cookie all the same.
    test_support::CannedServer server(
        "HTTP/1.1 200 OK\r\n"
        "X-Long: a\r\n"
        "\tb\r\n"
        "   \r\n"
        "Set-Cookie:c=1; Path=/\r\n"
        "X-Spaced:\t v w \r\n"
        "X-Empty:\r\n"
        "Content-Length: 2\r\n"
        "\r\n"
        "hi");
    RequestOptions options;
    const ByteBuffer body = http_request_winhttp(server.url("/"), options);
    EXPECT_EQ(as_string(body), "hi");
    EXPECT_EQ(options.status, 200);
    // Folding joins "\tb" with one space to give "a b". The continuation of blanks alone adds
    // nothing, blanks around values are trimmed, and an empty value still gets its ": ".
    EXPECT_EQ(options.response_headers,
              "X-Long: a b\r\nSet-Cookie: c=1; Path=/\r\nX-Spaced: v w\r\nX-Empty: \r\n"
              "Content-Length: 2\r\n");
    // extract_returned_cookies finds nothing in "Set-Cookie:c=1" without the blank
    // (NoBlankAfterTheColon in the call tests), yet c=1 comes back, matching the rewritten line
    // above.
    EXPECT_EQ(options.returned_cookies, "c=1");
}

struct RedirectCase {
    const char* name;
    const char* path;
    bool no_redirect;
    int status;
    const char* body;
    std::size_t requests;  // how many requests reached the server
};

class TransferRedirects : public Transfer, public testing::WithParamInterface<RedirectCase> {};

// /chain/N redirects to /chain/N-1 and /chain/0 to /end, so /chain/N takes N+1 redirects. /loop
// redirects to itself, and /see-other exists for POST only and answers 303.
TEST_P(TransferRedirects, FollowedUpToTenUnlessSwitchedOff) {
    LoopbackServer server;
    server->Get("/end", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Final", "1");
        res.set_content("end", "text/plain");
    });
    server->Get("/hop", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/end", 302);
        res.set_content("moved", "text/plain");
    });
    server->Get("/loop", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/loop", 301);
    });
    server->Get(R"(/chain/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int left = std::stoi(req.matches[1]);
        res.set_redirect(left == 0 ? "/end" : "/chain/" + std::to_string(left - 1), 307);
    });
    server->Post("/see-other", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/end", 303);
    });
    server.start();

    RequestOptions options;
    options.no_redirect = GetParam().no_redirect;
    // /see-other has a POST route alone, so the first request must be POST. Reaching /end, a GET
    // route, with status 200 shows the 303 was followed as GET.
    if (std::string(GetParam().path) == "/see-other") {
        options.method = 1;
        options.body_text = "x=1";
    }
    EXPECT_EQ(as_string(http_request_winhttp(server.url(GetParam().path), options)),
              GetParam().body);
    EXPECT_EQ(options.status, GetParam().status);
    EXPECT_EQ(server.request_count(), GetParam().requests);
    if (options.status == 200) {  // the headers are the final response's alone
        EXPECT_NE(options.response_headers.find("X-Final: 1"), std::string::npos);
        EXPECT_EQ(options.response_headers.find("Location"), std::string::npos);
    }
}

// /chain/9 makes ten chain requests plus /end, 11 in all, after ten redirects. /chain/10 makes
// eleven chain requests, and the redirect from /chain/0 would be the eleventh, so the call ends
// with status 0, no body and 11 requests counted. /loop stops at the same count.
INSTANTIATE_TEST_SUITE_P(
    Table, TransferRedirects,
    testing::Values(RedirectCase{"Followed", "/hop", false, 200, "end", 2},
                    RedirectCase{"SwitchedOff", "/hop", true, 302, "moved", 1},
                    RedirectCase{"TenAreFollowed", "/chain/9", false, 200, "end", 11},
                    RedirectCase{"EleventhFails", "/chain/10", false, 0, "", 11},
                    RedirectCase{"LoopIsStopped", "/loop", false, 0, "", 11},
                    RedirectCase{"SeeOtherTurnsPostIntoGet", "/see-other", false, 200, "end", 2}),
    test_support::CaseName());

// The secure server's 302 toward the plain server is the result: status 302 with its Location
// line, and the plain server receives nothing.
TEST_F(Transfer, RedirectFromHttpsToHttpIsNotFollowed) {
    LoopbackServer plain;
    add_routes(plain);
    plain.start();
    LoopbackServer secure(Scheme::https);
    const std::string target = plain.url("/empty");
    secure->Get("/down", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(target, 302);
    });
    secure.start();

    RequestOptions options;
    http_request_winhttp(secure.url("/down"), options);
    EXPECT_EQ(options.status, 302);
    EXPECT_NE(options.response_headers.find("Location: " + target), std::string::npos);
    EXPECT_EQ(plain.request_count(), 0u);
}

class TransferRedirectCarry : public Transfer,
                              public testing::WithParamInterface<test_support::CarryCase> {};

// RedirectPair sets up the redirect over one server or two, per row.
// expect_carried_only_on_the_same_server checks where the cookie and the Authorization line
// arrived.
TEST_P(TransferRedirectCarry, CookieAndLoginStayWithTheirHost) {
    test_support::RedirectPair servers(GetParam().same_server);
    RequestOptions options;
    options.cookies = test_support::kCarriedCookie;
    options.extra_headers = "Authorization: " + test_support::kCarriedLogin;
    EXPECT_EQ(as_string(http_request_winhttp(servers.url(), options)), "end");
    EXPECT_EQ(options.status, 200);
    servers.expect_carried_only_on_the_same_server();
}

INSTANTIATE_TEST_SUITE_P(Table, TransferRedirectCarry, testing::ValuesIn(test_support::kCarryCases),
                         test_support::CaseName());

struct TrustCase {
    const char* name;
    bool server_untrusted;
    bool system_store;  // verify against the system's store instead of the test bundle
    int status;
};

class TransferTrust : public Transfer, public testing::WithParamInterface<TrustCase> {};

// A failed certificate check ends the transfer before any HTTP request: status 0, empty body and
// headers, no request counted. The last row keeps the test certificate but passes an empty bundle
// path, which the field comment says selects the system store.
TEST_P(TransferTrust, OnlyAVerifiedServerAnswers) {
    const TrustCase& c = GetParam();
    LoopbackServer server(Scheme::https, c.server_untrusted ? TestCertificate::untrusted()
                                                            : TestCertificate::trusted());
    add_routes(server);
    server.start();
    if (c.system_store) {
        platform::set_ca_bundle("");
    }
    RequestOptions options;
    const ByteBuffer body = http_request_winhttp(server.url("/bytes"), options);
    EXPECT_EQ(options.status, c.status);
    if (c.status == 0) {
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(options.response_headers, "");
        EXPECT_EQ(server.request_count(), 0u);
    } else {
        EXPECT_EQ(body, every_byte_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TransferTrust,
                         testing::Values(TrustCase{"Trusted", false, false, 200},
                                         TrustCase{"OtherCertificate", true, false, 0},
                                         TrustCase{"SelfSignedAgainstSystemStore", false, true, 0}),
                         test_support::CaseName());

TEST_F(Transfer, SilentServerEndsAtTheTimeout) {
    test_support::SilentServer silent;
    RequestOptions options;
    // timeout is in seconds (3 gives 3000 ms in the call tests). The elapsed time must be at least
    // 900 ms, a margin below the second, and under 10 s.
    options.timeout = 1;
    options.cookies = "a=1";
    const auto started = Clock::now();
    EXPECT_TRUE(http_request_winhttp(silent.url("/"), options).empty());
    const auto elapsed = Clock::now() - started;
    EXPECT_EQ(options.status, 0);
    EXPECT_EQ(options.response_headers, "");
    EXPECT_EQ(options.returned_cookies, "a=1");  // the given cookies merged with none
    // The connection was accepted once, so the time ran out while waiting for an answer.
    EXPECT_EQ(silent.accepted(), 1u);
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

struct UnreachableCase {
    const char* name;
    // A std::string rather than a literal, because the ClosedPort row builds its URL at run time.
    std::string url;
};

class TransferUnreachable : public Transfer, public testing::WithParamInterface<UnreachableCase> {};

// Each row fails before any answer: a port nothing listens on, text that is not a URL, an empty
// string, a scheme other than http or https, or no host. With cookies unset, returned_cookies
// stays empty, unlike in the time-out test.
TEST_P(TransferUnreachable, NoResponseMeansStatusZeroAtOnce) {
    RequestOptions options;
    const auto started = Clock::now();
    EXPECT_TRUE(http_request_winhttp(GetParam().url, options).empty());
    // Well short of the 15 s connection time-out that a wait would end at.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(options.status, 0);
    EXPECT_EQ(options.response_headers, "");
    EXPECT_EQ(options.returned_cookies, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, TransferUnreachable,
    testing::Values(
        UnreachableCase{"ClosedPort",
                        "http://127.0.0.1:" + std::to_string(test_support::closed_port()) + "/"},
        UnreachableCase{"NotAUrl", "not a url"}, UnreachableCase{"EmptyUrl", ""},
        UnreachableCase{"OtherScheme", "file:///etc/passwd"}, UnreachableCase{"NoHost", "http://"}),
    test_support::CaseName());

// proxy_auth is left unset and the credentials still reach the proxy; the call tests show that
// false is what holds them back. The proxy sees the full origin URL as its target, and the origin
// sees no Proxy-Authorization.
TEST_F(Transfer, ProxyReceivesCredentialsAndTheOriginDoesNot) {
    LoopbackServer origin;
    add_routes(origin);
    origin.start();
    test_support::ForwardProxy proxy;

    RequestOptions options;
    options.proxy = proxy.address();
    options.proxy_user = "u";
    options.proxy_password = "p";
    EXPECT_EQ(http_request_winhttp(origin.url("/bytes"), options), every_byte_value());
    EXPECT_EQ(options.status, 200);
    const auto at_proxy = proxy.requests().at(0);
    EXPECT_EQ(at_proxy.target, origin.url("/bytes"));
    EXPECT_EQ(at_proxy.header("Proxy-Authorization"), "Basic dTpw");
    EXPECT_FALSE(origin.requests().at(0).has_header("Proxy-Authorization"));
}

TEST_F(Transfer, ProxyCredentialsWithoutProxyStayHome) {
    LoopbackServer origin;
    add_routes(origin);
    origin.start();
    RequestOptions options;
    options.proxy_user = "u";
    options.proxy_password = "p";
    // proxy_auth is set together with a user and password but no proxy; the origin still receives
    // no Proxy-Authorization.
    options.proxy_auth = true;
    http_request_winhttp(origin.url("/empty"), options);
    EXPECT_EQ(options.status, 200);
    EXPECT_FALSE(origin.requests().at(0).has_header("Proxy-Authorization"));
}

TEST_F(Transfer, AbortEndsAHangingTransferAndLaterOnesUntilResumed) {
    test_support::SilentServer silent;
    RequestOptions options;
    options.timeout = 60;
    std::atomic<bool> done{false};
    // The worker runs a 60 s transfer against a server that accepts and never answers. wait_until
    // holds the abort back until the connection is accepted, so the abort hits a transfer in
    // flight.
    std::thread worker([&] {
        http_request_winhttp(silent.url("/"), options);
        done = true;
    });
    const bool connected = test_support::wait_until([&] { return silent.accepted() > 0; });
    const auto started = Clock::now();
    platform::abort_all_transfers();
    worker.join();
    EXPECT_TRUE(connected) << "the transfer never reached the silent server";
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(20));  // not the 60 s time-out
    EXPECT_TRUE(done);
    EXPECT_EQ(options.status, 0);

    LoopbackServer server;
    add_routes(server);
    server.start();
    RequestOptions while_aborted;
    // While aborted, a new transfer gives status 0 without reaching the server; only
    // resume_transfers lets the next one through.
    http_request_winhttp(server.url("/empty"), while_aborted);
    EXPECT_EQ(while_aborted.status, 0);
    EXPECT_EQ(server.request_count(), 0u);

    platform::resume_transfers();
    RequestOptions after;
    http_request_winhttp(server.url("/empty"), after);
    EXPECT_EQ(after.status, 200);
}

TEST_F(Transfer, GbkUrlReachesTheServerAsUtf8Escapes) {
    LoopbackServer server;
    server->Get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    server.start();
    // "/搜索?q=中文 a" in code page 936.
    const Text url = server.url("/\xCB\xD1\xCB\xF7?q=\xD6\xD0\xCE\xC4 a%41");
    RequestOptions options;
    EXPECT_EQ(http_request_winhttp(url, options), as_bytes("ok"));
    // Bytes outside ASCII become UTF-8 percent escapes and the space becomes %20, while the
    // already escaped %41 stays as it is.
    EXPECT_EQ(server.requests().at(0).target, "/%E6%90%9C%E7%B4%A2?q=%E4%B8%AD%E6%96%87%20a%41");
    // The Referer carries the URL as the caller gave it.
    EXPECT_EQ(options.extra_headers.find("Referer: " + url), 13u);
}

}  // namespace
}  // namespace web
