// Peak heap and time of the Google relay source reading a 32 MiB - 1 byte answer from a
// relay on 127.0.0.1 (query_google_relay, the real code path: request, conversion, the
// answer's last line split on "||", the red-word filter), for answers of empty and
// one-character phrases at thresholds "6", "0" and "-1". Printed next to two baselines of
// the same run: the body's size, and the request alone (http_request_winhttp of the same
// answer, what any source pays before it reads a byte).
// "heap" is the most the requesting thread held at once through operator new (a counting
// allocator); the server's threads are not counted.
//
//   bench_relay_answer [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/heap_peak.h"
#include "bench/timing.h"
#include "checker/check/search_sources.h"
#include "platform/http_transport.h"
#include "platform/text_ops.h"
#include "tests/support/loopback_server.h"
#include "web/encodings.h"
#include "web/http_winhttp.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// The largest answer the request object accepts.
constexpr std::size_t kAnswerBytes = platform::kMaxResponseBody - 1;

struct Run {
    double heap_mib = 0;
    double ms = 0;
};

// Runs `work` on this thread with the counters reset.
template <typename Work>
Run measure(Work&& work) {
    double ms = 0;
    const long long peak = bench::heap::peak_of([&] {
        const bench::Clock::time_point start = bench::Clock::now();
        work();
        ms = bench::milliseconds(bench::Clock::now() - start);
    });
    return Run{static_cast<double>(peak) / kMiB, ms};
}

Run median_of(const std::vector<Run>& runs) {
    std::vector<double> heaps;
    std::vector<double> times;
    for (const Run& run : runs) {
        heaps.push_back(run.heap_mib);
        times.push_back(run.ms);
    }
    return Run{bench::median(heaps), bench::median(times)};
}

// "\r\n" then `unit` repeated, cut to the answer's size.
std::string make_answer(const std::string& unit) {
    std::string answer = "\r\n";
    answer.reserve(kAnswerBytes + unit.size());
    while (answer.size() < kAnswerBytes) {
        answer += unit;
    }
    answer.resize(kAnswerBytes);
    return answer;
}

struct Case {
    const char* label;
    std::string unit;
    const char* box;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    platform::http_global_init();

    // The answer comes from a fixed buffer, so the server allocates nothing per request.
    static std::string answer;
    test_support::LoopbackServer server;
    server->Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            answer.size(), "text/plain",
            [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(answer.data() + offset, std::min<std::size_t>(length, 1 << 16));
            });
    });
    server.start();

    checker::Settings settings;
    settings.relay_host = "127.0.0.1:" + std::to_string(server.port());
    const checker::Text segment = web::utf8_to_gbk("研究表明这个方法对城市交通规划图有用 abcdefgh");
    const std::string url = "http://" + settings.relay_host + "/";

    const double body_mib = static_cast<double>(kAnswerBytes) / kMiB;
    std::printf("relay answer of %.0f bytes (%.2f MiB), median of %d rounds\n",
                static_cast<double>(kAnswerBytes), body_mib, rounds);
    std::printf("%-26s %5s  %9s  %7s  %9s  %8s  %s\n", "answer", "box", "heap MiB", "x body", "ms",
                "x request", "red words");

    const std::vector<Case> cases = {{"\"\\r\\n\" + \"||\" x 16.7M", "||", "6"},
                                     {"\"\\r\\n\" + \"a||\" x 11.2M", "a||", "0"},
                                     {"\"\\r\\n\" + \"a||\" x 11.2M", "a||", "-1"}};
    for (const Case& c : cases) {
        answer = make_answer(c.unit);
        std::vector<Run> requests;
        std::vector<Run> relays;
        std::size_t words = 0;
        for (int i = 0; i < rounds; ++i) {
            requests.push_back(measure([&] {
                web::RequestOptions options;
                const checker::Text body =
                    platform::to_text(web::http_request_winhttp(url, options));
                if (body.size() != kAnswerBytes) {
                    std::fprintf(stderr, "short answer: %zu bytes\n", body.size());
                }
            }));
            const checker::Text box = c.box;
            relays.push_back(measure([&] {
                checker::TextList red_words;
                checker::query_google_relay(
                    settings, [&] { return box; }, segment, red_words);
                words = red_words.size();
            }));
        }
        const Run request = median_of(requests);
        const Run relay = median_of(relays);
        std::printf("%-26s %5s  %9.1f  %6.2fx  %9.0f  %8.2fx  %zu\n", c.label, c.box,
                    relay.heap_mib, relay.heap_mib / body_mib, relay.ms, relay.ms / request.ms,
                    words);
        std::printf("%-26s %5s  %9.1f  %6.2fx  %9.0f  %8.2fx\n", "  the request alone", "",
                    request.heap_mib, request.heap_mib / body_mib, request.ms, 1.0);
    }
    std::printf("target: relay heap <= 4x the body\n");
    return 0;
}
