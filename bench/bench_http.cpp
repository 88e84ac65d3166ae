// 600 sequential HTTPS GETs through http_request_winhttp to a local server, next to a bare
// libcurl loop over the same URLs with one reused handle (once sending the same header
// lines as the program, once the URL alone), and the curl command line
// fetching them in one invocation, all in the same run. Prints the median of several
// rounds of each and the ratios of the medians.
//
//   bench_http [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bare_curl.h"
#include "bench/timing.h"
#include "platform/http_transport.h"
#include "tests/support/loopback_server.h"
#include "web/http_winhttp.h"

namespace {

using bench::Clock;
using bench::median;
constexpr int kRequests = 600;

double milliseconds_since(bench::Clock::time_point start) {
    return bench::milliseconds(bench::Clock::now() - start);
}

// A fresh thread each round, so every round starts without a warm connection.
double run_ours(const std::vector<std::string>& urls, int& failures) {
    double elapsed = 0;
    std::thread([&] {
        const auto start = Clock::now();
        for (const std::string& url : urls) {
            web::RequestOptions options;
            web::http_request_winhttp(url, options);
            failures += options.status != 200;
        }
        elapsed = milliseconds_since(start);
    }).join();
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    platform::http_global_init();
    const auto& certificate = test_support::TestCertificate::trusted();
    platform::set_ca_bundle(certificate.cert_path);

    test_support::LoopbackServer server(test_support::Scheme::https);
    server->Get(R"(/item/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("item " + std::string(req.matches[1]), "text/plain");
    });
    server.start();

    std::vector<std::string> urls;
    for (int i = 0; i < kRequests; ++i) {
        urls.push_back(server.url("/item/" + std::to_string(i)));
    }
    std::vector<std::string> curl_command = {"curl", "-s", "--cacert", certificate.cert_path};
    for (const std::string& url : urls) {
        curl_command.insert(curl_command.end(), {"-o", "/dev/null", url});
    }

    // One unmeasured round of each first: the process's one-time costs (loading the
    // TLS library's configuration, the first handshake) fall on neither side.
    int warm_up_failures = 0;
    run_ours(urls, warm_up_failures);
    bench::bare_curl_loop(urls, certificate.cert_path);
    bench::bare_curl_loop(urls, certificate.cert_path, bench::Lines::program);

    std::vector<double> ours, bare, same, cli, round_ratios;
    long bare_connections = 0;
    for (int round = 0; round < rounds; ++round) {
        // Alternate who goes first, so neither always meets a server that just warmed up.
        int failures = 0;
        bench::BareCurlRun baseline;
        bench::BareCurlRun same_lines;
        const auto run_bare = [&] {
            baseline = bench::bare_curl_loop(urls, certificate.cert_path);
            same_lines = bench::bare_curl_loop(urls, certificate.cert_path, bench::Lines::program);
        };
        if (round % 2 == 0) {
            ours.push_back(run_ours(urls, failures));
            run_bare();
        } else {
            run_bare();
            ours.push_back(run_ours(urls, failures));
        }
        if (failures != 0 || baseline.failures != 0 || same_lines.failures != 0) {
            std::fprintf(stderr, "%d requests failed, %d of the bare loops\n", failures,
                         baseline.failures + same_lines.failures);
            return 1;
        }
        bare.push_back(baseline.elapsed_ms);
        same.push_back(same_lines.elapsed_ms);
        bare_connections = std::max(bare_connections, baseline.connections);
        round_ratios.push_back(ours.back() / same_lines.elapsed_ms);

        const auto start = Clock::now();
        if (!bench::run_command(curl_command)) {
            std::fprintf(stderr, "the curl command line failed\n");
            return 1;
        }
        cli.push_back(milliseconds_since(start));
    }

    const double our_ms = median(ours);
    const double bare_ms = median(bare);
    const double same_ms = median(same);
    const double cli_ms = median(cli);
    const auto [low, high] = std::minmax_element(round_ratios.begin(), round_ratios.end());
    std::printf("%d sequential HTTPS GETs on 127.0.0.1, median of %d rounds\n", kRequests, rounds);
    std::printf("  http_request_winhttp       : %8.1f ms\n", our_ms);
    std::printf("  bare libcurl, one handle   : %8.1f ms  (%ld connection(s) per round)\n", bare_ms,
                bare_connections);
    std::printf("  bare libcurl, same lines   : %8.1f ms  (the program's four header lines)\n",
                same_ms);
    std::printf("  curl, one invocation       : %8.1f ms  (includes its start-up)\n", cli_ms);
    std::printf("  ours / bare, same requests : %8.2fx  (rounds %.2f-%.2f; target 1.05x or less)\n",
                our_ms / same_ms, *low, *high);
    std::printf("  ours / bare, URL only      : %8.2fx\n", our_ms / bare_ms);
    std::printf("  ours / curl command line   : %8.2fx\n", our_ms / cli_ms);
    std::printf("  server saw %zu requests\n", server.request_count());
    return 0;
}
