// The libcurl WinINet entry points on their own, against servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_transport.h"
#include "platform/winhttp_request.h"
#include "platform/wininet.h"
#include "platform/wininet_cookie_store.h"
#include "tests/support/capture_server.h"
#include "tests/support/case_name.h"
#include "tests/support/long_wait.h"
#include "tests/support/loopback_server.h"
#include "tests/support/misbehaving_server.h"

namespace {

using platform::HINTERNET;
using platform::InternetHandle;
using test_support::LoopbackServer;
using test_support::Scheme;

// Every request here goes out with the reload flag; kSecure adds the secure flag for an origin
// that speaks HTTPS, as in the proxy cases with secure set and in the redirect test.
constexpr std::uint32_t kPlain = platform::INTERNET_FLAG_RELOAD;
constexpr std::uint32_t kSecure = platform::INTERNET_FLAG_RELOAD | platform::INTERNET_FLAG_SECURE;

// The three handles of one request.
struct Handles {
    // Members are destroyed in reverse order of declaration, so the request handle closes first,
    // then the connection, then the session it was opened on.
    InternetHandle internet;
    InternetHandle connection;
    InternetHandle request;
};

Handles open_request(int port, const std::string& path, std::uint32_t flags,
                     const char* proxy_list = nullptr, const char* verb = "GET") {
    Handles h;
    h.internet.reset(platform::InternetOpenA(
        "Agent/1",
        proxy_list ? platform::INTERNET_OPEN_TYPE_PROXY : platform::INTERNET_OPEN_TYPE_DIRECT,
        proxy_list, proxy_list ? "" : nullptr, 0));
    h.connection.reset(platform::InternetConnectA(h.internet.get(), "127.0.0.1", port, nullptr,
                                                  nullptr, platform::INTERNET_SERVICE_HTTP, 0, 0));
    h.request.reset(platform::HttpOpenRequestA(h.connection.get(), verb, path.c_str(), "HTTP/1.1",
                                               nullptr, nullptr, flags, 0));
    return h;
}

// Reads in 1024-byte chunks until a read fails or hands back 0 bytes. Either way it returns what
// came so far, so a cut body gives its first part, and a failed or aborted transfer gives "".
std::string read_all(HINTERNET request) {
    std::string body;
    char chunk[1024];
    std::uint32_t count = 0;
    while (platform::InternetReadFile(request, chunk, sizeof chunk, &count) && count > 0) {
        body.append(chunk, count);
    }
    return body;
}

// Queries the whole CRLF header block into a 64 KiB buffer. On success size comes back as the
// block's length without its closing NUL, as the exact-fit case below shows, so substr trims the
// spare spaces. Empty when the query fails, as before a send or after an unreachable server.
std::optional<std::string> raw_headers(HINTERNET request) {
    std::string buffer(64 * 1024, ' ');
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    if (!platform::HttpQueryInfoA(request, platform::HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(),
                                  &size, nullptr)) {
        return std::nullopt;
    }
    return buffer.substr(0, size);
}

// Each test starts with an empty cookie store and with the test certificate as CA bundle, so HTTPS
// loopback servers pass verification. TearDown sets the bundle path back to an empty string.
class CurlWinInet : public testing::Test {
  protected:
    void SetUp() override {
        platform::curl::clear_cookies();
        platform::set_ca_bundle(test_support::TestCertificate::trusted().cert_path);
    }
    void TearDown() override { platform::set_ca_bundle(""); }
};

// The extra headers are one block of CRLF-ended lines; the target keeps its query, and the agent
// given to InternetOpenA arrives as User-Agent.
TEST_F(CurlWinInet, AgentAndHeaderLinesReachTheServer) {
    LoopbackServer server;
    server->Get("/h", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    server.start();
    Handles h = open_request(server.port(), "/h?q=1", kPlain);
    const std::string headers = "X-One: 1\r\nX-Two: 2\r\n";
    EXPECT_TRUE(platform::HttpSendRequestA(
        h.request.get(), headers, static_cast<std::uint32_t>(headers.size()), std::string(), 0));
    EXPECT_EQ(read_all(h.request.get()), "ok");
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/h?q=1");
    EXPECT_EQ(request.header("User-Agent"), "Agent/1");
    EXPECT_EQ(request.header("X-One"), "1");
    EXPECT_EQ(request.header("X-Two"), "2");
}

TEST_F(CurlWinInet, RawHeaderBlockOnlyWhenItFitsWithItsTerminator) {
    LoopbackServer server;
    server->Get("/h", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Test", "v");
    });
    server.start();
    Handles h = open_request(server.port(), "/h", kPlain);
    // Before the send there is nothing to query.
    std::uint32_t size = 100;
    char early[100];
    EXPECT_FALSE(platform::HttpQueryInfoA(h.request.get(), platform::HTTP_QUERY_RAW_HEADERS_CRLF,
                                          early, &size, nullptr));
    platform::HttpSendRequestA(h.request.get(), std::string(), 0, std::string(), 0);
    const std::optional<std::string> block = raw_headers(h.request.get());
    ASSERT_TRUE(block.has_value());
    EXPECT_TRUE(block->starts_with("HTTP/1.1 200 OK\r\n")) << *block;
    EXPECT_NE(block->find("\r\nX-Test: v"), std::string::npos) << *block;

    // One byte more than the block: the query succeeds, size reports the block without its
    // terminator, and the last byte receives the NUL.
    std::string exact(block->size() + 1, ' ');
    size = static_cast<std::uint32_t>(exact.size());
    EXPECT_TRUE(platform::HttpQueryInfoA(h.request.get(), platform::HTTP_QUERY_RAW_HEADERS_CRLF,
                                         exact.data(), &size, nullptr));
    EXPECT_EQ(size, block->size());
    EXPECT_EQ(exact, *block + '\0');

    // Exactly the block's length leaves no room for the NUL: the query fails, size reports the
    // length needed (block plus 1), and the buffer is left as it was.
    std::string short_by_one(block->size(), ' ');
    size = static_cast<std::uint32_t>(short_by_one.size());
    EXPECT_FALSE(platform::HttpQueryInfoA(h.request.get(), platform::HTTP_QUERY_RAW_HEADERS_CRLF,
                                          short_by_one.data(), &size, nullptr));
    EXPECT_EQ(size, block->size() + 1);
    EXPECT_EQ(short_by_one, std::string(block->size(), ' '));

    size = static_cast<std::uint32_t>(exact.size());
    // A query at level 21 fails here even though the buffer is large enough for the block.
    EXPECT_FALSE(platform::HttpQueryInfoA(h.request.get(), 21, exact.data(), &size, nullptr));
}

// body_expected says whether the server must see the body; every case with a non-empty body
// expects it and every empty one expects "".
struct VerbCase {
    const char* verb;
    std::string body;
    bool body_expected;
};

// Google Test prints the parameter with this in failure messages, using the same verb plus _empty
// or _body as the case name.
void PrintTo(const VerbCase& c, std::ostream* os) {
    *os << c.verb << (c.body.empty() ? "_empty" : "_body");
}

class CurlWinInetVerbs : public CurlWinInet, public testing::WithParamInterface<VerbCase> {};

TEST_P(CurlWinInetVerbs, VerbAndBodyArriveAsGiven) {
    const VerbCase& c = GetParam();
    LoopbackServer server;
    auto answer = [](const httplib::Request&, httplib::Response& res) {
        res.set_content("answer", "text/plain");
    };
    server->Get("/v", answer);
    server->Post("/v", answer);
    server->Put("/v", answer);
    server->Delete("/v", answer);
    server.start();
    Handles h = open_request(server.port(), "/v", kPlain, nullptr, c.verb);
    // The string's bytes are copied as they are, so the PUT body's NUL survives.
    const platform::ByteBuffer body(c.body.begin(), c.body.end());
    platform::HttpSendRequestA(h.request.get(), std::string(), 0, body,
                               static_cast<std::uint32_t>(body.size()));
    // HEAD answers without a body and must not wait for one.
    EXPECT_EQ(read_all(h.request.get()), std::string(c.verb) == "HEAD" ? "" : "answer");
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, c.verb);
    EXPECT_EQ(request.body, c.body_expected ? c.body : "");
    // The library adds no body type of its own.
    EXPECT_FALSE(request.has_header("Content-Type"));
}

// The two POST cases differ only by suffix, POST_body and POST_empty, which keeps the names
// unique. The PUT body is built with an explicit length of 3 so that its leading NUL byte does not
// end it.
INSTANTIATE_TEST_SUITE_P(
    Verbs, CurlWinInetVerbs,
    testing::Values(VerbCase{"GET", "", false}, VerbCase{"HEAD", "", false},
                    VerbCase{"POST", "a=1&b=%20", true}, VerbCase{"POST", "", false},
                    VerbCase{"PUT", std::string("\0\1\2", 3), true}, VerbCase{"DELETE", "", false}),
    [](const testing::TestParamInfo<VerbCase>& info) {
        return std::string(info.param.verb) + (info.param.body.empty() ? "_empty" : "_body");
    });

// via_proxy says whether the forward proxy must see the request; the origin sees it once in every
// case.
struct ProxyListCase {
    const char* name;
    std::string list;  // "P" stands for the proxy's address
    bool secure;
    bool via_proxy;
};

void PrintTo(const ProxyListCase& c, std::ostream* os) {
    *os << c.name;
}

class CurlWinInetProxyList : public CurlWinInet,
                             public testing::WithParamInterface<ProxyListCase> {};

TEST_P(CurlWinInetProxyList, EntryServesItsSchemeOnly) {
    const ProxyListCase& c = GetParam();
    LoopbackServer origin(c.secure ? Scheme::https : Scheme::http);
    origin->Get("/p", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("origin", "text/plain");
    });
    origin.start();
    test_support::ForwardProxy proxy;
    std::string list = c.list;
    // Only the first P is replaced; each list below holds one. For example "http=P" becomes
    // "http=" followed by the proxy's address.
    list.replace(list.find('P'), 1, proxy.address());

    // The list is given as the session's proxy list, so which entry applies depends on the scheme
    // of the request.
    Handles h = open_request(origin.port(), "/p", c.secure ? kSecure : kPlain, list.c_str());
    platform::HttpSendRequestA(h.request.get(), std::string(), 0, std::string(), 0);

    EXPECT_EQ(read_all(h.request.get()), "origin");
    EXPECT_EQ(proxy.requests().size(), c.via_proxy ? 1u : 0u);
    EXPECT_EQ(origin.request_count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CurlWinInetProxyList,
    testing::Values(ProxyListCase{"http_entry_plain", "http=P", false, true},
                    ProxyListCase{"bare_entry_plain", "P", false, true},
                    ProxyListCase{"https_entry_plain", "https=P", false, false},
                    ProxyListCase{"second_entry_plain", "https=127.0.0.1:9 http=P", false, true},
                    ProxyListCase{"http_entry_secure", "http=P", true, false}),
    test_support::CaseName());

// /set stores s with the value of v, /drop expires it with Max-Age=0, and /see only shows which
// Cookie header arrived.
TEST_F(CurlWinInet, CookieStoreKeepsUpdatesAndForgetsCookies) {
    LoopbackServer server;
    server->Get("/set", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Set-Cookie", "s=" + req.get_param_value("v") + "; Path=/");
    });
    server->Get("/drop", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "s=; Path=/; Max-Age=0");
    });
    server->Get("/see", [](const httplib::Request&, httplib::Response&) {});
    server.start();
    // Each call opens its own handles, so only the cookie store links one request to the next.
    auto get = [&](const std::string& path, std::uint32_t flags) {
        Handles h = open_request(server.port(), path, flags);
        platform::HttpSendRequestA(h.request.get(), std::string(), 0, std::string(), 0);
        return server.requests().back().header("Cookie");
    };
    // With this flag a request neither sends cookies from the store nor takes new ones into it.
    const std::uint32_t no_cookies = kPlain | platform::INTERNET_FLAG_NO_COOKIES;

    get("/set?v=1", kPlain);
    EXPECT_EQ(get("/see", kPlain), "s=1");
    EXPECT_EQ(get("/see", no_cookies), "");
    get("/set?v=2", no_cookies);  // not taken into the store
    EXPECT_EQ(get("/see", kPlain), "s=1");
    get("/set?v=3", kPlain);
    // A new value for the same name and path replaces the old one rather than adding a second
    // cookie.
    EXPECT_EQ(get("/see", kPlain), "s=3");
    get("/drop", kPlain);
    EXPECT_EQ(get("/see", kPlain), "");
}

// The plain server answers /go with a redirect to the HTTPS server; whether it is followed depends
// only on the ignore-redirect-to-HTTPS flag.
TEST_F(CurlWinInet, RedirectToHttpsFollowedOnlyWhenAllowed) {
    LoopbackServer secure(Scheme::https);
    secure->Get("/landed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("landed", "text/plain");
    });
    secure.start();
    LoopbackServer plain;
    plain->Get("/go", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(secure.url("/landed"));
    });
    plain.start();

    Handles allowed = open_request(plain.port(), "/go",
                                   kPlain | platform::INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS);
    platform::HttpSendRequestA(allowed.request.get(), std::string(), 0, std::string(), 0);
    EXPECT_EQ(read_all(allowed.request.get()), "landed");

    Handles refused = open_request(plain.port(), "/go", kPlain);
    EXPECT_FALSE(
        platform::HttpSendRequestA(refused.request.get(), std::string(), 0, std::string(), 0));
    // Only the allowed request reached the secure server, and the refused send keeps the plain
    // server's 302 as its header block.
    EXPECT_EQ(secure.request_count(), 1u);
    const auto block = raw_headers(refused.request.get());
    ASSERT_TRUE(block.has_value());
    EXPECT_TRUE(block->starts_with("HTTP/1.1 302")) << *block;
}

// A proxy open with an empty or null proxy list is refused, while a direct open takes a null
// agent.
TEST_F(CurlWinInet, BadHandlesAndArgumentsFail) {
    EXPECT_EQ(platform::InternetOpenA("a", platform::INTERNET_OPEN_TYPE_PROXY, "", "", 0), nullptr);
    EXPECT_EQ(platform::InternetOpenA("a", platform::INTERNET_OPEN_TYPE_PROXY, nullptr, "", 0),
              nullptr);
    InternetHandle internet(
        platform::InternetOpenA(nullptr, platform::INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    ASSERT_NE(internet, nullptr);
    auto connect = [&](HINTERNET parent, const char* host, int port,
                       std::uint32_t service = platform::INTERNET_SERVICE_HTTP) {
        return InternetHandle(
            platform::InternetConnectA(parent, host, port, nullptr, nullptr, service, 0, 0));
    };
    // Empty or null hosts, a blank or a '?' in the host, ports outside 0 to 65535 and service 1
    // are all refused; port 0 is accepted.
    EXPECT_EQ(connect(internet.get(), "", 80), nullptr);
    EXPECT_EQ(connect(internet.get(), nullptr, 80), nullptr);
    EXPECT_EQ(connect(internet.get(), "a b", 80), nullptr);
    EXPECT_EQ(connect(internet.get(), "host?a=1", 80), nullptr);
    EXPECT_EQ(connect(internet.get(), "example.invalid", 65536), nullptr);
    EXPECT_EQ(connect(internet.get(), "example.invalid", -1), nullptr);
    EXPECT_EQ(connect(internet.get(), "example.invalid", 80, 1), nullptr);
    InternetHandle connection = connect(internet.get(), "example.invalid", 0);
    ASSERT_NE(connection, nullptr);
    // A handle of the wrong kind, or one never opened, is refused.
    EXPECT_EQ(connect(connection.get(), "example.invalid", 80), nullptr);
    // A value never handed out by InternetOpenA or its siblings; each call on it fails.
    const HINTERNET made_up = reinterpret_cast<HINTERNET>(std::uintptr_t{0x7fffffff});
    EXPECT_EQ(platform::HttpOpenRequestA(made_up, "GET", "/", "HTTP/1.1", nullptr, nullptr, 0, 0),
              nullptr);
    // count starts non-zero so the check below shows that a failing read sets it to 0.
    std::uint32_t count = 7;
    char buffer[8];
    EXPECT_FALSE(platform::InternetReadFile(made_up, buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(platform::HttpSendRequestA(made_up, std::string(), 0, std::string("x"), 1));
    EXPECT_FALSE(platform::InternetCloseHandle(made_up));
    // Closed once, the handle is gone.
    HINTERNET raw = connection.release();
    EXPECT_TRUE(platform::InternetCloseHandle(raw));
    EXPECT_FALSE(platform::InternetCloseHandle(raw));
}

// Nothing listens on closed_port(), so the send fails, the read hands out nothing, and there is no
// header block to query.
TEST_F(CurlWinInet, UnreachableServerReadsNothing) {
    Handles h = open_request(test_support::closed_port(), "/", kPlain);
    EXPECT_FALSE(platform::HttpSendRequestA(h.request.get(), std::string(), 0, std::string(), 0));
    // Preset to 5 so that the failed read is seen setting it to 0.
    std::uint32_t count = 5;
    char buffer[8];
    EXPECT_FALSE(platform::InternetReadFile(h.request.get(), buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(raw_headers(h.request.get()), std::nullopt);
}

struct BlockCase {
    const char* name;
    std::string block;
    std::string body;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class CurlWinInetBlocks : public CurlWinInet, public testing::WithParamInterface<BlockCase> {};

// A line break that is not the CR LF between two lines would start a header of its own,
// an empty line would end the head, and a caller's framing would leave part of the body
// to be read as a request of its own (or keep the server waiting for more).
TEST_P(CurlWinInetBlocks, BlockWithAStrayLineIsRefusedUnsent) {
    // CaptureServer keeps the raw bytes each connection sends; an empty take() means no connection
    // carried anything.
    test_support::CaptureServer server;
    Handles h = open_request(server.port(), "/", kPlain);
    const BlockCase& c = GetParam();
    EXPECT_FALSE(platform::HttpSendRequestA(h.request.get(), c.block,
                                            static_cast<std::uint32_t>(c.block.size()), c.body,
                                            static_cast<std::uint32_t>(c.body.size())));
    EXPECT_EQ(server.take(), std::vector<std::string>());
    EXPECT_EQ(raw_headers(h.request.get()), std::nullopt);
}

// A complete second request, used as the body that Content-Length: 0 would leave outside the
// first.
const std::string kSmuggled = "GET /second HTTP/1.1\r\nHost: a\r\n\r\n";

// One CRLF closing the block is accepted, as the header test above sends, but two are refused. The
// lowercase content-length shows the check matches the name whatever its case, and the NUL case is
// built with an explicit length of 10 so the NUL stays in.
INSTANTIATE_TEST_SUITE_P(
    Blocks, CurlWinInetBlocks,
    testing::Values(BlockCase{"bare_lf", "X-One: 1\nX-Two: 2", ""},
                    BlockCase{"bare_cr", "X-One: 1\rX-Two: 2", ""},
                    BlockCase{"lf_cr", "X-One: 1\n\rX-Two: 2", ""},
                    BlockCase{"no_colon", "X-One: 1\r\nX-Two", ""},
                    BlockCase{"blank_in_name", "X One: 1", ""},
                    BlockCase{"nul_in_value", std::string("X-One: a\0b", 10), ""},
                    BlockCase{"empty_line_inside", "X-One: 1\r\n\r\nX-Two: 2", ""},
                    BlockCase{"empty_line_first", "\r\nX-One: 1", ""},
                    BlockCase{"two_closing_line_breaks", "X-One: 1\r\n\r\n", ""},
                    BlockCase{"content_length_short_of_the_body", "Content-Length: 0", kSmuggled},
                    BlockCase{"content_length_past_the_body", "content-length: 9", ""},
                    BlockCase{"transfer_encoding", "Transfer-Encoding: gzip", "abc"}),
    test_support::CaseName());

struct AgentCase {
    const char* name;
    std::string agent;                  // passed as a C text: a NUL ends it
    std::optional<std::string> header;  // the User-Agent line that arrives; none: refused
};

void PrintTo(const AgentCase& c, std::ostream* os) {
    *os << c.name;
}

class CurlWinInetAgents : public CurlWinInet, public testing::WithParamInterface<AgentCase> {};

// The agent goes out as a header value, so no caller can hand one that ends the line.
TEST_P(CurlWinInetAgents, AgentThatWouldBreakItsLineIsRefused) {
    const AgentCase& c = GetParam();
    test_support::CaptureServer server;
    // c_str() hands a C text, so the 18-byte agent with a NUL arrives as "Agent/1" alone.
    InternetHandle internet(platform::InternetOpenA(
        c.agent.c_str(), platform::INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    // In the refused cases the refusal comes at InternetOpenA, before any connection is made.
    if (!c.header) {
        EXPECT_EQ(internet, nullptr);
        return;
    }
    ASSERT_NE(internet, nullptr);
    InternetHandle connection(platform::InternetConnectA(internet.get(), "127.0.0.1", server.port(),
                                                         nullptr, nullptr,
                                                         platform::INTERNET_SERVICE_HTTP, 0, 0));
    InternetHandle request(platform::HttpOpenRequestA(connection.get(), "GET", "/", "HTTP/1.1",
                                                      nullptr, nullptr, kPlain, 0));
    EXPECT_TRUE(platform::HttpSendRequestA(request.get(), std::string(), 0, std::string(), 0));
    const std::vector<std::string> wire = server.take();
    ASSERT_EQ(wire.size(), 1u);
    // Exactly one request must be on the wire, and the User-Agent line must sit whole between two
    // CR LF, so nothing was added after it.
    const auto requests = test_support::split_requests(wire[0]);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].head.find("\r\n" + *c.header + "\r\n"), std::string::npos)
        << requests[0].head;
}

INSTANTIATE_TEST_SUITE_P(Agents, CurlWinInetAgents,
                         testing::Values(AgentCase{"plain", "Agent/1", "User-Agent: Agent/1"},
                                         AgentCase{"cr_lf", "Agent/1\r\nX-Two: 2", std::nullopt},
                                         AgentCase{"closing_cr_lf", "Agent/1\r\n", std::nullopt},
                                         AgentCase{"lf", "Agent/1\nX-Two: 2", std::nullopt},
                                         AgentCase{"cr", "Agent/1\rX-Two: 2", std::nullopt},
                                         AgentCase{"nul_ends_the_text",
                                                   std::string("Agent/1\0\r\nX-Two: 2", 18),
                                                   "User-Agent: Agent/1"}),
                         test_support::CaseName());

struct VerbRefusal {
    const char* name;
    const char* verb;
};

void PrintTo(const VerbRefusal& c, std::ostream* os) {
    *os << c.name;
}

class CurlWinInetBadVerbs : public CurlWinInet, public testing::WithParamInterface<VerbRefusal> {};

// libcurl writes the verb onto the request line as it is.
TEST_P(CurlWinInetBadVerbs, VerbThatIsNotATokenIsRefused) {
    // The refusal comes at HttpOpenRequestA, so port 80 needs no server behind it.
    InternetHandle internet(
        platform::InternetOpenA("a", platform::INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    InternetHandle connection(platform::InternetConnectA(
        internet.get(), "127.0.0.1", 80, nullptr, nullptr, platform::INTERNET_SERVICE_HTTP, 0, 0));
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(platform::HttpOpenRequestA(connection.get(), GetParam().verb, "/", "HTTP/1.1",
                                         nullptr, nullptr, kPlain, 0),
              nullptr);
}

// Each verb carries a character outside a token: a whole request with CR LF, a closing CR LF, or a
// blank.
INSTANTIATE_TEST_SUITE_P(
    Verbs, CurlWinInetBadVerbs,
    testing::Values(VerbRefusal{"request_inside", "GET / HTTP/1.1\r\nHost: a\r\n\r\nGET"},
                    VerbRefusal{"closing_cr_lf", "GET\r\n"}, VerbRefusal{"blank", "GET /x"}),
    test_support::CaseName());

// A transfer that breaks off hands out what arrived, and then a failed read instead of
// the end: only a body read to its end ends with a read of 0.
TEST_F(CurlWinInet, CutBodyEndsWithAFailedRead) {
    // With this server the send itself fails, yet the first read hands out "01234", the part of
    // "0123456789" that arrived, and the header block stays available.
    test_support::MisbehavingServer server(test_support::Misbehaviour::bad_chunk, "0123456789");
    Handles h = open_request(server.port(), "/", kPlain);
    EXPECT_FALSE(platform::HttpSendRequestA(h.request.get(), std::string(), 0, std::string(), 0));
    char buffer[64];
    std::uint32_t count = 0;
    ASSERT_TRUE(platform::InternetReadFile(h.request.get(), buffer, sizeof buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "01234");
    // The failed read after the data sets count to 0, so a caller cannot take it for the end of
    // the body.
    EXPECT_FALSE(platform::InternetReadFile(h.request.get(), buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(raw_headers(h.request.get()).has_value());
}

// Both stand-ins run on the thread's one easy handle, reset between transfers: nothing a
// transfer set (cookies of the store, a header, a proxy) reaches the next one.
TEST_F(CurlWinInet, NothingPassesFromOneTransferToTheNext) {
    LoopbackServer server;
    server->Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "s=1; Path=/");
    });
    server->Get("/see", [](const httplib::Request&, httplib::Response&) {});
    server.start();
    auto object_get = [&](const std::string& path, const char* header) {
        // Each object is created anew and opened synchronously (false), so its requests run on the
        // calling thread.
        platform::RequestObject object = platform::object_create(platform::kWinHttpProgId);
        object->Open("GET", server.url(path), false);
        if (header != nullptr) {
            object->SetRequestHeader(header, "1");
        }
        object->Send(std::string());
        return object->Status();
    };
    auto wininet_get = [&](const std::string& path) {
        Handles h = open_request(server.port(), path, kPlain);
        return platform::HttpSendRequestA(h.request.get(), std::string(), 0, std::string(), 0);
    };

    // The four requests alternate between the two entry points, so each one follows a transfer
    // made by the other.
    EXPECT_TRUE(wininet_get("/set"));  // the store takes s=1
    EXPECT_EQ(object_get("/see", "X-Object"), 200);
    EXPECT_TRUE(wininet_get("/see"));
    EXPECT_EQ(object_get("/see", nullptr), 200);

    // In order: 0 is the first /set, 1 the object with X-Object, 2 the second request, which
    // carries the stored cookie but not the object's header, and 3 the object without a header and
    // without the cookie.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_FALSE(requests[1].has_header("Cookie"));  // the object has no cookie store
    EXPECT_EQ(requests[2].header("Cookie"), "s=1");
    EXPECT_FALSE(requests[2].has_header("X-Object"));
    EXPECT_FALSE(requests[3].has_header("Cookie"));
    EXPECT_FALSE(requests[3].has_header("X-Object"));
}

// SilentServer accepts connections and never answers, so the send blocks until it is aborted.
TEST_F(CurlWinInet, AbortEndsATransferWaitingOnASilentServer) {
    test_support::SilentServer silent;
    Handles h = open_request(silent.port(), "/", kPlain);
    // Starts true so that a false can only come from the send; join() makes the thread's write
    // visible here.
    bool sent = true;
    std::thread transfer([&] {
        sent = platform::HttpSendRequestA(h.request.get(), std::string(), 0, std::string(), 0);
    });
    // Abort only once the transfer has connected, so it is the waiting transfer that gets cut off.
    const bool connected = test_support::wait_until([&] { return silent.accepted() > 0; });
    platform::abort_all_transfers();
    transfer.join();
    // Transfers are resumed right after the join so that nothing later in this process runs
    // aborted.
    platform::resume_transfers();
    EXPECT_TRUE(connected) << "the transfer never reached the silent server";
    EXPECT_FALSE(sent);
    EXPECT_EQ(read_all(h.request.get()), "");
}

}  // namespace
