// A whole check on the real window (offscreen) of a 3,600-character article: 100
// segments asked of the program's six sources, 600 requests, against services on
// 127.0.0.1 that each wait 2 ms before answering. Printed next to baselines of the same
// run: a bare libcurl loop over the same 600 URLs with one reused handle, sending the
// same header lines as the program; the services' waiting as it really took (measured in
// their handlers) beside the nominal 600 x 2 ms; and the curl command line fetching the
// URLs in one invocation. Also the longest gap in the window's event loop during the
// check, seen by a 1 ms timer on the window's thread.
//
//   bench_check_sources [rounds]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bare_curl.h"
#include "bench/checker/measured_check.h"
#include "bench/timing.h"
#include "checker/check/search_sources.h"
#include "checker/window/main_window.h"
#include "platform/http_transport.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_certificate.h"
#include "web/encodings.h"

namespace {

using bench::Clock;
using test_support::LoopbackServer;
using test_support::Scheme;

constexpr int kSegments = 100;
constexpr int kSegmentLength = 36;
constexpr int kSources = 6;
constexpr auto kServiceWait = std::chrono::milliseconds(2);

using bench::median;
using bench::milliseconds;

// 100 segments of 36 different-looking Chinese characters (UTF-8).
std::string make_article() {
    const std::u32string pool =
        U"城市交通规划图书馆研究表明这个方法对数据结构与算法分析今天天气很好我们一起去公园散步"
        U"吧朋友们你好再见春夏秋冬东南西北山川河流日月星辰风雨雷电花草树木鸟兽虫鱼";
    std::u32string article;
    for (int i = 0; i < kSegments * kSegmentLength; ++i) {
        article += pool[(i * 7 + i / 13) % pool.size()];
    }
    std::string utf8;
    for (char32_t c : article) {  // every pool character takes three bytes
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    return utf8;
}

struct Shape {
    const char* key;
    Scheme scheme;
    bool relay;
};
constexpr std::array<Shape, kSources> kShapes = {{{"word", Scheme::https, false},
                                                  {"q", Scheme::https, false},
                                                  {"query", Scheme::https, false},
                                                  {"q", Scheme::https, false},
                                                  {"query", Scheme::http, false},
                                                  {"keyword", Scheme::http, true}}};

// Nanoseconds the services really slept, summed over every request since the last reset.
std::atomic<long long> slept_ns{0};

double slept_ms_since_reset() {
    return static_cast<double>(slept_ns.exchange(0)) / 1e6;
}

// A service that waits 2 ms, then answers a page of about 4 KB that highlights two
// phrases of the segment (8 and 10 characters) and one it does not hold.
std::unique_ptr<LoopbackServer> make_service(const Shape& shape) {
    auto server = std::make_unique<LoopbackServer>(shape.scheme);
    (*server)->Get(R"(/.*)", [&shape](const httplib::Request& req, httplib::Response& res) {
        const auto asleep = Clock::now();
        std::this_thread::sleep_for(kServiceWait);
        slept_ns +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - asleep).count();
        const std::string segment = req.get_param_value(shape.key);
        const std::string first = segment.substr(0, 24);
        const std::string second = segment.substr(30, 30);
        const std::string elsewhere = "不在这一段里的长短语";
        std::string body;
        if (shape.relay) {
            body = "ok\r\n" + first + "||" + second + "<!--red_end-->||" + elsewhere;
        } else {
            body = "<html><body>" + std::string(3500, ' ') + "<em>" + first + "</em><p>" +
                   "<em><!--red_beg-->" + second + "<!--red_end--></em><em>" + elsewhere +
                   "</em></body></html>";
        }
        res.set_content(body, "text/html; charset=utf-8");
    });
    server->start();
    return server;
}

struct CheckRun {
    double elapsed_ms = 0;
    double longest_gap_ms = 0;
    double longest_gap_at_ms = 0;  // when it began, counted from the start of the check
    checker::CheckTimings timings;
};

CheckRun run_check_on_window(const checker::Settings& settings, const std::string& article) {
    checker::MainWindow window(settings);
    window.set_search_sources(checker::make_search_sources(settings));
    window.set_article_text(web::utf8_to_gbk(article));
    window.show();
    QApplication::processEvents();

    const bench::MeasuredCheck measured = bench::run_measured_check(window, 1);
    CheckRun run;
    run.elapsed_ms = measured.elapsed_ms;
    run.longest_gap_ms = measured.longest_gap_ms;
    run.longest_gap_at_ms = measured.gap_start_ms;
    run.timings = window.last_check_timings();
    return run;
}

// The same 600 queries through the same table on a plain thread, without the window.
double run_sources_alone(const checker::Settings& settings, const std::string& article) {
    const checker::SourceTable table = checker::make_search_sources(settings);
    const checker::ThresholdReader threshold = [] { return checker::Text("6"); };
    const checker::Text text = web::utf8_to_gbk(article);
    double elapsed = 0;
    std::thread([&] {
        const auto start = Clock::now();
        for (int i = 0; i < kSegments; ++i) {
            // Every pool character is two bytes in code page 936.
            const checker::Text segment = text.substr(i * kSegmentLength * 2, kSegmentLength * 2);
            for (const checker::SearchSource& source : table) {
                checker::TextList red_words;
                source.query(segment, threshold, red_words);
            }
        }
        elapsed = milliseconds(Clock::now() - start);
    }).join();
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    platform::http_global_init();
    const auto& certificate = test_support::TestCertificate::trusted();
    platform::set_ca_bundle(certificate.cert_path);

    std::array<std::unique_ptr<LoopbackServer>, kSources> services;
    for (int s = 0; s < kSources; ++s) {
        services[s] = make_service(kShapes[s]);
    }
    checker::Settings settings;
    settings.baidu_host = services[0]->host_port();
    settings.so360_host = services[1]->host_port();
    settings.sogou_host = services[2]->host_port();
    settings.shenma_host = services[3]->host_port();
    settings.weixin_host = services[4]->host_port();
    settings.relay_host = services[5]->host_port();
    const std::string article = make_article();

    // The URLs the check asked for, in its order (segment by segment, the sources in
    // table order); empty when a service did not see one request per segment.
    const auto urls_of_check = [&services] {
        std::vector<std::string> urls;
        std::array<std::vector<test_support::RecordedRequest>, kSources> seen;
        for (int s = 0; s < kSources; ++s) {
            seen[s] = services[s]->requests();
            services[s]->clear_requests();
            if (seen[s].size() != static_cast<std::size_t>(kSegments)) {
                std::fprintf(stderr, "service %d saw %zu requests\n", s, seen[s].size());
                return urls;
            }
        }
        for (int i = 0; i < kSegments; ++i) {
            for (int s = 0; s < kSources; ++s) {
                urls.push_back(services[s]->base_url() + seen[s][i].target);
            }
        }
        return urls;
    };

    std::printf(
        "check of %d characters: %d segments x %d sources = %d requests, services wait "
        "%lld ms; median of %d rounds\n",
        kSegments * kSegmentLength, kSegments, kSources, kSegments * kSources,
        static_cast<long long>(kServiceWait.count()), rounds);

    // One check and one bare loop before the rounds, not counted: the first window and
    // the process's first handshakes carry one-time costs that neither side should get.
    const CheckRun warm_up = run_check_on_window(settings, article);
    std::vector<std::string> urls = urls_of_check();
    if (urls.empty()) {
        return 1;
    }
    bench::bare_curl_loop(urls, certificate.cert_path, bench::Lines::program);
    for (auto& service : services) {
        service->clear_requests();
    }
    std::printf("  warm-up check (not counted): %.1f ms\n", warm_up.elapsed_ms);

    std::vector<double> checks, check_sleeps, bares, bare_sleeps, curls, gaps, alone;
    CheckRun last;
    long bare_connections = 0;
    for (int round = 0; round < rounds; ++round) {
        // Alternate who goes first, so neither always follows the other's traffic. The bare
        // loop fetches the URLs of the latest check.
        const auto run_bare = [&] {
            slept_ms_since_reset();
            const bench::BareCurlRun bare =
                bench::bare_curl_loop(urls, certificate.cert_path, bench::Lines::program);
            bare_sleeps.push_back(slept_ms_since_reset());
            if (bare.failures != 0) {
                std::fprintf(stderr, "%d requests of the bare loop failed\n", bare.failures);
                std::exit(1);
            }
            bares.push_back(bare.elapsed_ms);
            bare_connections = std::max(bare_connections, bare.connections);
            for (auto& service : services) {
                service->clear_requests();
            }
        };
        if (round % 2 == 1) {
            run_bare();
        }
        slept_ms_since_reset();
        last = run_check_on_window(settings, article);
        check_sleeps.push_back(slept_ms_since_reset());
        urls = urls_of_check();  // they differ only in a time stamp from check to check
        if (urls.empty()) {
            return 1;
        }
        checks.push_back(last.elapsed_ms);
        gaps.push_back(last.longest_gap_ms);
        if (round % 2 == 0) {
            run_bare();
        }
        std::printf(
            "  round %d: check %.1f ms, bare libcurl %.1f ms (%.2fx), longest gap %.1f ms at "
            "%.1f ms\n",
            round + 1, last.elapsed_ms, bares.back(), last.elapsed_ms / bares.back(),
            last.longest_gap_ms, last.longest_gap_at_ms);

        std::vector<std::string> command = {"curl", "-s", "--cacert", certificate.cert_path};
        for (const std::string& url : urls) {
            command.insert(command.end(), {"-o", "/dev/null", url});
        }
        const auto start = Clock::now();
        if (!bench::run_command(command)) {
            std::fprintf(stderr, "the curl command line failed\n");
            return 1;
        }
        curls.push_back(milliseconds(Clock::now() - start));
        alone.push_back(run_sources_alone(settings, article));
        for (auto& service : services) {
            service->clear_requests();
        }
    }

    const double floor_ms = milliseconds(kSegments * kSources * kServiceWait);
    const double check_ms = median(checks);
    const double bare_ms = median(bares);
    const double slept_ms = median(check_sleeps);
    const double curl_ms = median(curls);
    std::printf("  nominal floor (600 x 2 ms)     : %8.1f ms\n", floor_ms);
    std::printf("  services' sleeps, measured     : %8.1f ms  (%.2fx the nominal floor)\n",
                slept_ms, slept_ms / floor_ms);
    std::printf(
        "  bare libcurl, same requests    : %8.1f ms  (%.2fx the measured sleeps; %ld "
        "connections per round)\n",
        bare_ms, bare_ms / median(bare_sleeps), bare_connections);
    std::printf(
        "  the six sources alone          : %8.1f ms  (%.2fx the measured sleeps; no "
        "window)\n",
        median(alone), median(alone) / slept_ms);
    std::printf("  check on the window            : %8.1f ms  (%.2fx the measured sleeps)\n",
                check_ms, check_ms / slept_ms);
    std::printf("  check / bare libcurl           : %8.2fx  (target 1.05x or less)\n",
                check_ms / bare_ms);
    std::printf("  check / curl command line      : %8.2fx  (curl: %.1f ms, with its start-up)\n",
                check_ms / curl_ms, curl_ms);
    std::printf("  longest event-loop gap         : %8.1f ms  (worst round; budget 50 ms)\n",
                *std::max_element(gaps.begin(), gaps.end()));
    std::printf("  last round: %zu segments, cut %.1f ms, marking %.1f ms\n", last.timings.segments,
                milliseconds(last.timings.cut), milliseconds(last.timings.mark));
    return 0;
}
