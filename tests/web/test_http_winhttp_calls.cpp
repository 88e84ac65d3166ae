// What http_request_winhttp asks of the request object: a recording object put in
// through the factory shows every call, its order and its arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/winhttp_request.h"
#include "tests/support/case_name.h"
#include "web/http_headers.h"
#include "web/http_winhttp.h"

namespace web {
namespace {

using Calls = std::vector<std::string>;

// What the recording object answers after Send.
struct Reply {
    // The defaults give the body "ok", one Content-Type line and status 200; status is a double
    // because Status() returns one.
    std::optional<ByteBuffer> body = ByteBuffer{'o', 'k'};
    Text headers = "Content-Type: text/html\r\n";
    double status = 200;
};

// Each override appends one text naming the call and its arguments to calls, so a test compares
// the whole sequence as one vector. The read calls answer from reply_.
class RecordingRequest : public platform::WinHttpRequest {
  public:
    explicit RecordingRequest(Reply reply = {}) : reply_(std::move(reply)) {}

    void SetTimeouts(int a, int b, int c, int d) override {
        record("SetTimeouts " + std::to_string(a) + " " + std::to_string(b) + " " +
               std::to_string(c) + " " + std::to_string(d));
    }
    void SetProxy(int setting, const Text& server) override {
        record("SetProxy " + std::to_string(setting) + " " + server);
    }
    void Open(const Text& method, const Text& url, bool async) override {
        record("Open " + method + " " + url + (async ? " true" : " false"));
    }
    void Option(int index, int value) override {
        record("Option " + std::to_string(index) + " " + std::to_string(value));
    }
    void SetRequestHeader(const Text& name, const Text& value) override {
        record("Header " + name + "=" + value);
    }
    void Send(const Text& body) override {
        // Both Send overloads note com_init_depth at that moment; com_depth_at_send stays -1 if
        // Send never runs.
        com_depth_at_send = platform::com_init_depth();
        record("Send text:" + body);
    }
    void Send(const ByteBuffer& body) override {
        com_depth_at_send = platform::com_init_depth();
        // Each byte is recorded as two upper-case hex digits, so {0x01, 0x00, 0xFF} becomes
        // "0100FF" and zero bytes show up too.
        std::string hex;
        for (auto byte : body) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            hex += kHex[byte >> 4];
            hex += kHex[byte & 15];
        }
        record("Send bytes:" + hex);
    }
    // std::nullopt stands for a reply with no body at all; the NoBodyVariantIsEmpty row expects an
    // empty buffer from it.
    std::optional<ByteBuffer> ResponseBody() override {
        record("ResponseBody");
        return reply_.body;
    }
    Text GetallResponseHeaders() override {
        record("GetallResponseHeaders");
        return reply_.headers;
    }
    double Status() override {
        record("Status");
        return reply_.status;
    }

    Calls calls;
    int com_depth_at_send = -1;

  private:
    void record(std::string call) { calls.push_back(std::move(call)); }
    Reply reply_;
};

// The expected records are built from kUrl, so the Referer and Open lines follow it. Open is
// recorded with false, the async argument.
const Text kUrl = "http://h.test/p?q=1";
const std::string kAccept = "Header Accept=*/*";
const std::string kReferer = "Header Referer=" + kUrl;
const std::string kLanguage = "Header Accept-Language=zh-cn";
const std::string kAgent = "Header User-Agent=Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
const std::string kFormType = "Header Content-Type=application/x-www-form-urlencoded";
// 15 s in milliseconds, given to all four time-outs when no timeout is set.
const std::string kDefaultTimeouts = "SetTimeouts 15000 15000 15000 15000";
const std::string kOpenGet = "Open GET " + kUrl + " false";
// The reads come after Send in this order: body, headers, status.
const Calls kReads = {"ResponseBody", "GetallResponseHeaders", "Status"};

// Concatenates the groups in order, so each expected sequence reads as setup, headers, send,
// reads.
Calls join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Installs a factory that hands out one recording object and counts what it was asked.
class RequestObjectTest : public testing::Test {
  protected:
    // Each test gets a fresh recording object. TearDown passes nullptr so the factory lambda,
    // which captures this fixture, is replaced before the fixture goes.
    void SetUp() override { install(std::make_shared<RecordingRequest>()); }
    void TearDown() override { platform::set_request_object_factory(nullptr); }

    void install(std::shared_ptr<RecordingRequest> object) {
        object_ = std::move(object);
        // Every creation returns the same object and records the prog id asked for; CallSequence
        // expects exactly one creation.
        platform::set_request_object_factory([this](const Text& prog_id) {
            prog_ids_.push_back(prog_id);
            return object_;
        });
    }

    std::shared_ptr<RecordingRequest> object_;
    std::vector<Text> prog_ids_;
};

struct CallCase {
    const char* name;
    std::function<void(RequestOptions&)> setup;
    Calls expected;
};

class CallSequence : public RequestObjectTest, public testing::WithParamInterface<CallCase> {};

// The rows fix the order: SetTimeouts, SetProxy, Open, Option, the Cookie header, the caller's
// extra headers, the remaining defaults, then Content-Type for POST or Proxy-Authorization, Send,
// and the reads.
TEST_P(CallSequence, CallsInOrderWithArguments) {
    RequestOptions options;
    GetParam().setup(options);
    const ByteBuffer body = http_request_winhttp(kUrl, options);
    EXPECT_EQ(object_->calls, GetParam().expected);
    EXPECT_EQ(body, (ByteBuffer{'o', 'k'}));
    EXPECT_EQ(prog_ids_, std::vector<Text>{"WinHttp.WinHttpRequest.5.1"});
}

// The defaults in this order. A default is left out when its name appears in extra_headers. The
// search is case-sensitive, so "user-agent: X" still gets User-Agent, and unanchored, so
// "X-Accept: 1" removes Accept. Blank lines set nothing, and a line with no colon sets a header
// with empty name and value.
const Calls kDefaultHeaders = {kAccept, kReferer, kLanguage, kAgent};

// Methods 8 and -1 fall outside the table and give GET, while 7 names CONNECT. timeout -1 skips
// SetTimeouts, and 0 or another negative gives 15 s. Seconds are multiplied by 1000 and capped:
// 2147484 gives 2147484000, above 2147483647, so the largest int is passed. cookies set to ""
// still sends an empty Cookie header, and a value goes out untrimmed.
INSTANTIATE_TEST_SUITE_P(
    Options, CallSequence,
    testing::Values(
        CallCase{"UrlAlone", [](RequestOptions&) {},
                 join({{kDefaultTimeouts, kOpenGet}, kDefaultHeaders, {"Send text:"}, kReads})},
        CallCase{"MethodAboveTableIsGet", [](RequestOptions& o) { o.method = 8; },
                 join({{kDefaultTimeouts, kOpenGet}, kDefaultHeaders, {"Send text:"}, kReads})},
        CallCase{"NegativeMethodIsGet", [](RequestOptions& o) { o.method = -1; },
                 join({{kDefaultTimeouts, kOpenGet}, kDefaultHeaders, {"Send text:"}, kReads})},
        CallCase{"PostAddsContentTypeLast",
                 [](RequestOptions& o) {
                     // POST adds the form Content-Type after the defaults, the last header before
                     // Send.
                     o.method = 1;
                     o.body_text = "a=1";
                 },
                 join({{kDefaultTimeouts, "Open POST " + kUrl + " false"},
                       kDefaultHeaders,
                       {kFormType, "Send text:a=1"},
                       kReads})},
        CallCase{"MethodTableEnd", [](RequestOptions& o) { o.method = 7; },
                 join({{kDefaultTimeouts, "Open CONNECT " + kUrl + " false"},
                       kDefaultHeaders,
                       {"Send text:"},
                       kReads})},
        CallCase{"TimeoutMinusOneKeepsObjects", [](RequestOptions& o) { o.timeout = -1; },
                 join({{kOpenGet}, kDefaultHeaders, {"Send text:"}, kReads})},
        CallCase{"TimeoutZeroIs15s", [](RequestOptions& o) { o.timeout = 0; },
                 join({{kDefaultTimeouts, kOpenGet}, kDefaultHeaders, {"Send text:"}, kReads})},
        CallCase{"NegativeTimeoutIs15s", [](RequestOptions& o) { o.timeout = -7; },
                 join({{kDefaultTimeouts, kOpenGet}, kDefaultHeaders, {"Send text:"}, kReads})},
        CallCase{"TimeoutInSeconds", [](RequestOptions& o) { o.timeout = 3; },
                 join({{"SetTimeouts 3000 3000 3000 3000", kOpenGet},
                       kDefaultHeaders,
                       {"Send text:"},
                       kReads})},
        CallCase{"HugeTimeoutSaturates", [](RequestOptions& o) { o.timeout = 2147484; },
                 join({{"SetTimeouts 2147483647 2147483647 2147483647 2147483647", kOpenGet},
                       kDefaultHeaders,
                       {"Send text:"},
                       kReads})},
        CallCase{"ProxyWithUserSendsCredentials",
                 [](RequestOptions& o) {
                     // A proxy gives SetProxy 2 with the address; with a user and proxy_auth
                     // unset, a Basic Proxy-Authorization is set after the defaults.
                     o.proxy = "127.0.0.1:8080";
                     o.proxy_user = "u";
                     o.proxy_password = "p";
                 },
                 join({{kDefaultTimeouts, "SetProxy 2 127.0.0.1:8080", kOpenGet},
                       kDefaultHeaders,
                       {"Header Proxy-Authorization=Basic dTpw", "Send text:"},
                       kReads})},
        CallCase{"ProxyAuthFalseSendsNoCredentials",
                 [](RequestOptions& o) {
                     o.proxy = "127.0.0.1:8080";
                     o.proxy_user = "u";
                     o.proxy_password = "p";
                     // proxy_auth false keeps the credentials back even with a proxy and a user.
                     o.proxy_auth = false;
                 },
                 join({{kDefaultTimeouts, "SetProxy 2 127.0.0.1:8080", kOpenGet},
                       kDefaultHeaders,
                       {"Send text:"},
                       kReads})},
        CallCase{"UserWithoutProxyIsIgnored",
                 [](RequestOptions& o) {
                     // Without a proxy, user and password alone set nothing, while the next row
                     // shows proxy_auth true alone sets the header from empty user and password.
                     o.proxy_user = "u";
                     o.proxy_password = "p";
                 },
                 join({{kDefaultTimeouts, kOpenGet}, kDefaultHeaders, {"Send text:"}, kReads})},
        CallCase{"ProxyAuthTrueWithNothingSendsLoneColon",
                 [](RequestOptions& o) { o.proxy_auth = true; },
                 join({{kDefaultTimeouts, kOpenGet},
                       kDefaultHeaders,
                       {"Header Proxy-Authorization=Basic Og==", "Send text:"},
                       kReads})},
        CallCase{"NoRedirectWritesOption", [](RequestOptions& o) { o.no_redirect = true; },
                 join({{kDefaultTimeouts, kOpenGet, "Option 6 0"},
                       kDefaultHeaders,
                       {"Send text:"},
                       kReads})},
        CallCase{"EmptyCookiesStillSetTheHeader", [](RequestOptions& o) { o.cookies = ""; },
                 join({{kDefaultTimeouts, kOpenGet, "Header Cookie="},
                       kDefaultHeaders,
                       {"Send text:"},
                       kReads})},
        CallCase{"CookiesGoFirstUnchanged", [](RequestOptions& o) { o.cookies = " a=1;b=2 "; },
                 join({{kDefaultTimeouts, kOpenGet, "Header Cookie= a=1;b=2 "},
                       kDefaultHeaders,
                       {"Send text:"},
                       kReads})},
        CallCase{
            "BytesWinOverText",
            [](RequestOptions& o) {
                // Bytes win over text: the byte overload of Send is used and body_text is ignored.
                o.body_bytes = {0x01, 0x00, 0xFF};
                o.body_text = "text";
            },
            join({{kDefaultTimeouts, kOpenGet}, kDefaultHeaders, {"Send bytes:0100FF"}, kReads})},
        CallCase{"LowerCaseAgentGetsDefaultToo",
                 [](RequestOptions& o) { o.extra_headers = "user-agent: X"; },
                 join({{kDefaultTimeouts, kOpenGet, "Header user-agent=X"},
                       kDefaultHeaders,
                       {"Send text:"},
                       kReads})},
        CallCase{"EmptyLinesSetNothing",
                 [](RequestOptions& o) { o.extra_headers = "\r\nX-A: 1\r\n\r\nX-B:2\r\n"; },
                 join({{kDefaultTimeouts, kOpenGet, "Header X-A=1", "Header X-B=2"},
                       kDefaultHeaders,
                       {"Send text:"},
                       kReads})},
        CallCase{"UnanchoredSearchCountsLongerName",
                 [](RequestOptions& o) { o.extra_headers = "X-Accept: 1"; },
                 join({{kDefaultTimeouts, kOpenGet, "Header X-Accept=1", kReferer, kLanguage,
                        kAgent, "Send text:"},
                       kReads})},
        CallCase{"LineWithoutColonHasEmptyNameAndValue",
                 [](RequestOptions& o) { o.extra_headers = "junk"; },
                 join({{kDefaultTimeouts, kOpenGet, "Header =", kAccept, kReferer, kLanguage,
                        kAgent, "Send text:"},
                       kReads})}),
    test_support::CaseName());

// The defaults are appended to extra_headers by the call, with CRLF between lines and none at the
// end. The caller's text ended with CRLF, so a blank line comes before Accept, and for POST the
// Content-Type line comes last. With nothing given, the defaults stand alone with nothing in
// front.
TEST_F(RequestObjectTest, ExtraHeadersReceiveTheAppendedDefaults) {
    RequestOptions options;
    options.method = 1;
    options.extra_headers = "X-A: 1\r\n";
    http_request_winhttp(kUrl, options);
    EXPECT_EQ(options.extra_headers,
              "X-A: 1\r\n\r\nAccept: */*\r\nReferer: " + kUrl +
                  "\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; "
                  "Windows NT 6.1)\r\nContent-Type: application/x-www-form-urlencoded");

    RequestOptions plain;
    http_request_winhttp(kUrl, plain);
    EXPECT_EQ(plain.extra_headers,
              "Accept: */*\r\nReferer: " + kUrl +
                  "\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; "
                  "Windows NT 6.1)");
}

TEST_F(RequestObjectTest, ComIsInitialisedAroundTheCallAndReleasedAfter) {
    ASSERT_EQ(platform::com_init_depth(), 0);
    // Called without options. com_init_depth goes from 0 to 1 around Send and back to 0
    // afterwards.
    http_request_winhttp(kUrl);
    EXPECT_EQ(object_->com_depth_at_send, 1);
    EXPECT_EQ(platform::com_init_depth(), 0);
    EXPECT_EQ(object_.use_count(), 1);  // the function kept no reference
}

TEST_F(RequestObjectTest, ObjectThatCannotBeCreatedWritesNothing) {
    // The factory returns an empty RequestObject. The call gives an empty body, leaves every field
    // of options as it was, and returns COM depth to 0.
    platform::set_request_object_factory([](const Text&) { return platform::RequestObject(); });
    RequestOptions options;
    options.extra_headers = "X-A: 1";
    options.cookies = "a=1";
    options.returned_cookies = "kept";
    options.response_headers = "kept";
    options.status = 77;
    EXPECT_TRUE(http_request_winhttp(kUrl, options).empty());
    EXPECT_EQ(options.extra_headers, "X-A: 1");
    EXPECT_EQ(options.cookies, "a=1");
    EXPECT_EQ(options.returned_cookies, "kept");
    EXPECT_EQ(options.response_headers, "kept");
    EXPECT_EQ(options.status, 77);
    EXPECT_EQ(platform::com_init_depth(), 0);
}

TEST_F(RequestObjectTest, GivenObjectCarriesTheRequestAndStaysTheCallers) {
    // A caller's object in request_object is used in place of the factory, which is never asked
    // for a prog id. calls.at(1) is Open because SetTimeouts comes first.
    auto mine = std::make_shared<RecordingRequest>(Reply{ByteBuffer{'m'}, "", 204});
    RequestOptions options;
    options.request_object = mine;
    EXPECT_EQ(http_request_winhttp(kUrl, options), ByteBuffer{'m'});
    EXPECT_TRUE(prog_ids_.empty());
    EXPECT_EQ(options.status, 204);
    EXPECT_EQ(mine->calls.at(1), kOpenGet);
    EXPECT_EQ(mine.use_count(), 2);  // the caller's and the one in options
    EXPECT_EQ(*options.request_object, mine);
}

TEST_F(RequestObjectTest, GivenButEmptyObjectSendsNothing) {
    // An empty object given by the caller sends nothing and creates nothing. Yet unlike a failed
    // factory, it clears status to 0 and response_headers to empty.
    RequestOptions options;
    options.request_object = platform::RequestObject();
    options.status = 5;
    options.response_headers = "old";
    EXPECT_TRUE(http_request_winhttp(kUrl, options).empty());
    EXPECT_TRUE(prog_ids_.empty());
    EXPECT_TRUE(object_->calls.empty());
    EXPECT_EQ(options.status, 0);
    EXPECT_EQ(options.response_headers, "");
    EXPECT_EQ(platform::com_init_depth(), 0);
}

struct ReplyCase {
    const char* name;
    Reply reply;
    // cookies and auto_merge are optional inputs, and cookies_after is what options.cookies should
    // hold afterwards, std::nullopt included.
    std::optional<Text> cookies;
    std::optional<bool> auto_merge;
    ByteBuffer body;
    int status;
    Text returned_cookies;
    std::optional<Text> cookies_after;
};

class ReadBack : public RequestObjectTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(ReadBack, BodyStatusAndCookies) {
    const ReplyCase& c = GetParam();
    install(std::make_shared<RecordingRequest>(c.reply));
    RequestOptions options;
    options.cookies = c.cookies;
    options.auto_merge_cookies = c.auto_merge;
    EXPECT_EQ(http_request_winhttp(kUrl, options), c.body);
    // For these replies, response_headers equals the text GetallResponseHeaders gave.
    EXPECT_EQ(options.response_headers, c.reply.headers);
    EXPECT_EQ(options.status, c.status);
    EXPECT_EQ(options.returned_cookies, c.returned_cookies);
    EXPECT_EQ(options.cookies, c.cookies_after);
}

// Only lines starting with "Set-Cookie: " count. The X-Other line holds the text mid-line and the
// lower-case line differs in case, so only b=3 and d=4 are extracted.
const Text kCookieHeaders =
    "Set-Cookie: b=3; path=/\r\nX-Other: Set-Cookie: z=9\r\nset-cookie: c=1\r\n"
    "Set-Cookie: d=4\r\n";

// With cookies absent nothing is merged and cookies stays absent. Given "a=1; b=2", the extracted
// b=3 and d=4 go first and b=2 is dropped, giving "b=3; d=4; a=1". auto_merge false leaves cookies
// as given, and " a = 1 " merged with nothing becomes "a=1". Status 302.9 truncates to 302 and NaN
// gives 0.
INSTANTIATE_TEST_SUITE_P(Replies, ReadBack,
                         testing::Values(ReplyCase{"CookiesAbsentNoMerge",
                                                   {ByteBuffer{'x'}, kCookieHeaders, 200},
                                                   std::nullopt,
                                                   std::nullopt,
                                                   ByteBuffer{'x'},
                                                   200,
                                                   "b=3; d=4",
                                                   std::nullopt},
                                         ReplyCase{"MergeIntoGivenCookies",
                                                   {ByteBuffer{'x'}, kCookieHeaders, 200},
                                                   "a=1; b=2",
                                                   std::nullopt,
                                                   ByteBuffer{'x'},
                                                   200,
                                                   "b=3; d=4; a=1",
                                                   "b=3; d=4; a=1"},
                                         ReplyCase{"MergeOffLeavesCookies",
                                                   {ByteBuffer{'x'}, kCookieHeaders, 200},
                                                   "a=1; b=2",
                                                   false,
                                                   ByteBuffer{'x'},
                                                   200,
                                                   "b=3; d=4",
                                                   "a=1; b=2"},
                                         ReplyCase{"EmptyCookiesMergeToo",
                                                   {ByteBuffer{}, "Server: t\r\n", 404},
                                                   " a = 1 ",
                                                   std::nullopt,
                                                   ByteBuffer{},
                                                   404,
                                                   "a=1",
                                                   "a=1"},
                                         ReplyCase{"NoBodyVariantIsEmpty",
                                                   {std::nullopt, "", 0},
                                                   std::nullopt,
                                                   std::nullopt,
                                                   ByteBuffer{},
                                                   0,
                                                   "",
                                                   std::nullopt},
                                         ReplyCase{"StatusTruncatesTowardZero",
                                                   {ByteBuffer{}, "", 302.9},
                                                   std::nullopt,
                                                   std::nullopt,
                                                   ByteBuffer{},
                                                   302,
                                                   "",
                                                   std::nullopt},
                                         ReplyCase{"StatusNotANumberIsZero",
                                                   {ByteBuffer{}, "",
                                                    std::numeric_limits<double>::quiet_NaN()},
                                                   std::nullopt,
                                                   std::nullopt,
                                                   ByteBuffer{},
                                                   0,
                                                   "",
                                                   std::nullopt}),
                         test_support::CaseName());

struct ExtractCase {
    const char* name;
    const char* headers;
    const char* cookies;
};

class ExtractCookies : public testing::TestWithParam<ExtractCase> {};

// Each line starting with exactly "Set-Cookie: " gives its text up to the first ';', trimmed. The
// pieces are joined with "; ", keeping repeats and empty ones, so "Set-Cookie: ; x" adds an empty
// piece.
TEST_P(ExtractCookies, PartBeforeFirstSemicolonOfEachSetCookieLine) {
    EXPECT_EQ(extract_returned_cookies(GetParam().headers), GetParam().cookies);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ExtractCookies,
    testing::Values(
        ExtractCase{"Empty", "", ""}, ExtractCase{"NoSetCookie", "Content-Type: text/html\r\n", ""},
        ExtractCase{"LinesAmongOthers", "Set-Cookie: a=1; path=/\r\nX: y\r\nSet-Cookie: b=2",
                    "a=1; b=2"},
        ExtractCase{"EmptyCookieKept", "Set-Cookie: a=1\r\nSet-Cookie: ; x\r\nSet-Cookie: b=2",
                    "a=1; ; b=2"},
        ExtractCase{"OtherCaseIsNoKey", "set-cookie: a=1\r\nSET-COOKIE: b=2", ""},
        ExtractCase{"NoBlankAfterTheColon", "Set-Cookie:a=1", ""},  // no ": ", so no key
        ExtractCase{"RepeatsKept", "Set-Cookie: a=1\r\nSet-Cookie: a=1", "a=1; a=1"},
        ExtractCase{"FullWidthSpacesTrimmed", "Set-Cookie: \xA1\xA1k=v\xA1\xA1", "k=v"}),
    test_support::CaseName());

}  // namespace
}  // namespace web
