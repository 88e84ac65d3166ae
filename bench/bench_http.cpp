// 600 sequential HTTPS GETs through http_request_winhttp to a local server, next to the
// curl command line fetching the same 600 URLs in one invocation, measured in the same
// run. Prints the median of several rounds of each and their ratio.
//
//   bench_http [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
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

    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < rounds; ++round) {
        // A fresh thread each round, so every round starts without a warm connection.
        double elapsed = 0;
        int failures = 0;
        std::thread([&] {
            const auto start = Clock::now();
            for (const std::string& url : urls) {
                web::RequestOptions options;
                web::http_request_winhttp(url, options);
                failures += options.status != 200;
            }
            elapsed = milliseconds_since(start);
        }).join();
        if (failures != 0) {
            std::fprintf(stderr, "%d requests failed\n", failures);
            return 1;
        }
        ours.push_back(elapsed);

        const auto start = Clock::now();
        if (!bench::run_command(curl_command)) {
            std::fprintf(stderr, "the curl command line failed\n");
            return 1;
        }
        theirs.push_back(milliseconds_since(start));
    }

    const double our_ms = median(ours);
    const double curl_ms = median(theirs);
    std::printf("%d sequential HTTPS GETs on 127.0.0.1, median of %d rounds\n", kRequests, rounds);
    std::printf("  http_request_winhttp : %8.1f ms\n", our_ms);
    std::printf("  curl, one invocation : %8.1f ms\n", curl_ms);
    std::printf("  ratio                : %8.2fx (target 1.20x or less)\n", our_ms / curl_ms);
    std::printf("  server saw %zu requests\n", server.request_count());
    return 0;
}
