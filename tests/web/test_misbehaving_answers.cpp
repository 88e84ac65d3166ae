// Both request roads against servers that misbehave on purpose: answers past the size
// cap, answers that never end, answers cut short, and header texts that would break a
// line. No answer of that kind may cost unbounded memory or time, or pass as whole.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "platform/curl_wininet.h"
#include "platform/http_transport.h"
#include "platform/wininet_cookie_store.h"
#include "tests/support/case_name.h"
#include "tests/support/loopback_server.h"
#include "tests/support/misbehaving_server.h"
#include "web/http_winhttp.h"
#include "web/http_wininet.h"

#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_ASAN 1
#endif
#endif

namespace web {
namespace {

using test_support::MisbehavingServer;
using test_support::Misbehaviour;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class Road { request_object, wininet };

struct Result {
    ByteBuffer body;
    RequestOptions options;
    Clock::duration elapsed{};
};

Result fetch(Road road, const std::string& url, RequestOptions options = {}) {
    Result result;
    const auto started = Clock::now();
    result.body = road == Road::request_object ? http_request_winhttp(url, options)
                                               : http_request_wininet(url, options);
    result.elapsed = Clock::now() - started;
    result.options = std::move(options);
    return result;
}

std::string road_name(Road road) {
    return road == Road::request_object ? "RequestObject" : "WinInet";
}

// The process's peak resident memory in bytes so far.
std::size_t peak_memory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

class Misbehaving : public testing::Test {
  protected:
    void SetUp() override {
        platform::http_global_init();
        platform::curl::clear_cookies();
    }
    void TearDown() override {
        platform::set_wininet_exchange_deadline(platform::kWinInetExchangeDeadline);
    }
};

// A failed answer on each road: the request object gives nothing; WinINet may give what
// arrived, but never as a whole answer.
void expect_failed(Road road, const Result& result) {
    EXPECT_FALSE(result.options.complete);
    if (road == Road::request_object) {
        EXPECT_TRUE(result.body.empty());
        EXPECT_EQ(result.options.status, 0);
    }
}

struct HugeCase {
    Misbehaviour mode;
    Road road;
    const char* name;
};

class HugeAnswer : public Misbehaving, public testing::WithParamInterface<HugeCase> {};

TEST_P(HugeAnswer, FailsAtTheCapWithBoundedMemory) {
    MisbehavingServer server(GetParam().mode);
    [[maybe_unused]] const std::size_t peak_before = peak_memory();

    const Result result = fetch(GetParam().road, server.url("/page"));

    expect_failed(GetParam().road, result);
    EXPECT_LE(result.body.size(), platform::kMaxResponseBody);
    EXPECT_EQ(server.request_count(), 1u);
    // Reading stopped near the cap, not at the end of the gigabyte.
    EXPECT_LT(server.body_bytes_sent(), test_support::kHugeBodyBytes / 8);
#ifndef MORVANE_ASAN  // the sanitizer's quarantine keeps freed memory resident
    EXPECT_LT(peak_memory() - peak_before, 6 * platform::kMaxResponseBody);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HugeAnswer,
    testing::Values(HugeCase{Misbehaviour::huge_with_length, Road::request_object, "Length"},
                    HugeCase{Misbehaviour::huge_close_delimited, Road::request_object, "Close"},
                    HugeCase{Misbehaviour::huge_chunked, Road::request_object, "Chunked"},
                    HugeCase{Misbehaviour::huge_with_length, Road::wininet, "Length"},
                    HugeCase{Misbehaviour::huge_close_delimited, Road::wininet, "Close"},
                    HugeCase{Misbehaviour::huge_chunked, Road::wininet, "Chunked"}),
    [](const testing::TestParamInfo<HugeCase>& info) {
        return road_name(info.param.road) + info.param.name;
    });

// A body of exactly the cap is an answer; one byte more is none, announced or not.
struct CapCase {
    Road road;
    bool announced;
    std::size_t size;
    bool accepted;
    const char* name;
};

class CapEdge : public Misbehaving, public testing::WithParamInterface<CapCase> {};

TEST_P(CapEdge, ExactlyTheCapPassesOneByteMoreFails) {
    const CapCase& c = GetParam();
    test_support::LoopbackServer server;
    server->Get("/page", [&](const httplib::Request&, httplib::Response& res) {
        auto provide = [](std::size_t, std::size_t length, httplib::DataSink& sink) {
            const std::string block(std::min<std::size_t>(length, 1 << 20), 'y');
            return sink.write(block.data(), block.size());
        };
        if (c.announced) {
            res.set_content_provider(c.size, "text/plain", provide);
        } else {
            res.set_chunked_content_provider(
                "text/plain",
                [&c, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                    if (sent == c.size) {
                        sink.done();
                        return true;
                    }
                    const std::string block(std::min<std::size_t>(c.size - sent, 1 << 20), 'y');
                    sent += block.size();
                    return sink.write(block.data(), block.size());
                });
        }
    });
    server.start();

    const Result result = fetch(c.road, server.url("/page"));

    EXPECT_EQ(result.options.complete, c.accepted);
    if (c.accepted) {
        EXPECT_EQ(result.body.size(), c.size);
    } else {
        expect_failed(c.road, result);
    }
}

constexpr std::size_t kCap = platform::kMaxResponseBody;

INSTANTIATE_TEST_SUITE_P(
    Sizes, CapEdge,
    testing::Values(CapCase{Road::request_object, true, kCap, true, "RequestObjectLengthAtCap"},
                    CapCase{Road::request_object, true, kCap + 1, false, "RequestObjectLengthOver"},
                    CapCase{Road::request_object, false, kCap, true, "RequestObjectChunksAtCap"},
                    CapCase{Road::request_object, false, kCap + 1, false,
                            "RequestObjectChunksOver"},
                    CapCase{Road::wininet, true, kCap, true, "WinInetLengthAtCap"},
                    CapCase{Road::wininet, false, kCap + 1, false, "WinInetChunksOver"}),
    test_support::CaseName());

class Trickle : public Misbehaving, public testing::WithParamInterface<Road> {};

// One byte every 200 ms never stalls a 1 s time-out: only the bound over the whole
// exchange ends it (4 x 1 s for the request object, the shortened 2 s for WinINet). The
// upper bounds allow a loaded machine three times the deadline.
TEST_P(Trickle, EndlessBodyEndsAtTheDeadline) {
    MisbehavingServer server(Misbehaviour::trickle, "abc", 200ms);
    platform::set_wininet_exchange_deadline(2s);
    RequestOptions options;
    options.timeout = 1;

    const Result result = fetch(GetParam(), server.url("/"), options);

    expect_failed(GetParam(), result);
    EXPECT_GT(server.body_bytes_sent(), 5u);  // it did trickle past every stall bound
    if (GetParam() == Road::wininet) {
        EXPECT_FALSE(result.body.empty());  // the bytes that came are still returned
        EXPECT_GE(result.elapsed, 1500ms);
        EXPECT_LT(result.elapsed, 6s);
    } else {
        EXPECT_GE(result.elapsed, 3500ms);
        EXPECT_LT(result.elapsed, 12s);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, Trickle, testing::Values(Road::request_object, Road::wininet),
                         [](const testing::TestParamInfo<Road>& info) {
                             return road_name(info.param);
                         });

struct CutCase {
    Misbehaviour mode;
    Road road;
    const char* name;
};

class CutAnswer : public Misbehaving, public testing::WithParamInterface<CutCase> {};

TEST_P(CutAnswer, IsNeverAWholeAnswer) {
    const std::string text = "Morvane rewrite: the article stays as it was when this is cut.";
    MisbehavingServer server(GetParam().mode, text);
    RequestOptions options;
    options.method = kMethodPost;
    options.body_text = "content=%41";

    const Result result = fetch(GetParam().road, server.url("/getPseudo.do"), options);

    expect_failed(GetParam().road, result);
    EXPECT_EQ(server.request_count(), 1u);
    const std::string got(result.body.begin(), result.body.end());
    EXPECT_TRUE(text.starts_with(got)) << got;  // at most the half that was sent
    EXPECT_LT(got.size(), text.size());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CutAnswer,
    testing::Values(CutCase{Misbehaviour::reset_midway, Road::request_object, "RequestObjectReset"},
                    CutCase{Misbehaviour::bad_chunk, Road::request_object, "RequestObjectBadChunk"},
                    CutCase{Misbehaviour::reset_midway, Road::wininet, "WinInetReset"},
                    CutCase{Misbehaviour::bad_chunk, Road::wininet, "WinInetBadChunk"}),
    test_support::CaseName());

// A whole answer still counts as whole, with a length or in chunks, on both roads.
TEST_F(Misbehaving, WholeAnswerIsComplete) {
    test_support::LoopbackServer server;
    server->Get("/length", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("whole", "text/plain");
    });
    server->Get("/chunks", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
            sink.write("whole", 5);
            sink.done();
            return true;
        });
    });
    server.start();
    for (Road road : {Road::request_object, Road::wininet}) {
        for (const char* path : {"/length", "/chunks"}) {
            const Result result = fetch(road, server.url(path));
            EXPECT_TRUE(result.options.complete) << road_name(road) << path;
            EXPECT_EQ(std::string(result.body.begin(), result.body.end()), "whole");
        }
    }
}

struct LineBreakCase {
    const char* name;
    std::optional<Text> cookies;
    Text extra_headers;
};

class WinInetLineBreak : public Misbehaving, public testing::WithParamInterface<LineBreakCase> {};

TEST_P(WinInetLineBreak, RefusedAndNothingSent) {
    test_support::LoopbackServer server;
    server->Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("sent", "text/plain");
    });
    server.start();
    RequestOptions options;
    options.cookies = GetParam().cookies;
    options.extra_headers = GetParam().extra_headers;

    const Result result = fetch(Road::wininet, server.url("/"), options);

    EXPECT_TRUE(result.body.empty());
    EXPECT_FALSE(result.options.complete);
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(result.options.extra_headers, GetParam().extra_headers);
    EXPECT_EQ(result.options.response_headers, "");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WinInetLineBreak,
    testing::Values(LineBreakCase{"CookiesWithCrLf", Text("a=1\r\nInjected: yes"), ""},
                    LineBreakCase{"CookiesWithLf", Text("a=1\nInjected: yes"), ""},
                    LineBreakCase{"CookiesWithCr", Text("a=1\rInjected: yes"), ""},
                    LineBreakCase{"HeaderWithLf", std::nullopt, "X-A: 1\nInjected: yes"},
                    LineBreakCase{"HeaderWithCr", std::nullopt, "X-A: 1\rInjected: yes"},
                    LineBreakCase{"LineWithoutColon", std::nullopt, "X-A: 1\r\nInjected"},
                    LineBreakCase{"NameWithBlank", std::nullopt, "X A: 1"}),
    test_support::CaseName());

// Resolving and connecting share one time-out: a server that takes the connection and
// never starts TLS costs one time-out, not two. 3 s leaves a loaded machine 2.5 s between
// the two.
TEST_F(Misbehaving, TlsHandshakeNeverStartedCostsOneTimeout) {
    test_support::SilentServer silent;
    const std::string url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
    RequestOptions options;
    options.timeout = 3;
    const Result result = fetch(Road::request_object, url, options);
    expect_failed(Road::request_object, result);
    EXPECT_EQ(silent.accepted(), 1u);
    EXPECT_GE(result.elapsed, 2500ms);
    EXPECT_LT(result.elapsed, 5500ms);
}

}  // namespace
}  // namespace web
