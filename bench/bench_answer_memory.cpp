// Peak memory of one answer on each request road, against the size of what is kept:
//   - a 1 GiB answer (announced, close-delimited, chunked) through http_request_winhttp
//     and http_request_wininet, as MiB and as a multiple of the 32 MiB cap;
//   - a 10 MB page through http_request_winhttp (with Content-Length and chunked), as a
//     multiple of the body.
// "heap" is the most the requesting thread held at once through operator new (a counting
// allocator); "rss" is the growth of the process's peak resident memory (VmHWM, reset
// before each run), which also holds libcurl's buffers and the server threads.
//
//   bench_answer_memory
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "bench/heap_peak.h"
#include "platform/http_transport.h"
#include "tests/support/loopback_server.h"
#include "tests/support/misbehaving_server.h"
#include "web/http_winhttp.h"
#include "web/http_wininet.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::size_t kPageBytes = 10 * 1000 * 1000;

long long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atoll(line.c_str() + std::string(field).size());
        }
    }
    return 0;
}

struct Peak {
    double heap_mib = 0;
    double rss_mib = 0;
    std::size_t body = 0;
};

// Runs `request` on this thread with the counters and the resident peak reset.
template <typename Request>
Peak measure(Request&& request) {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the current RSS
    const long long rss_before = status_kib("VmRSS:");
    std::size_t body = 0;
    const long long peak = bench::heap::peak_of([&] { body = request(); });
    return Peak{static_cast<double>(peak) / kMiB,
                static_cast<double>(status_kib("VmHWM:") - rss_before) / 1024.0, body};
}

std::size_t winhttp_size(const std::string& url) {
    web::RequestOptions options;
    return web::http_request_winhttp(url, options).size();
}

std::size_t wininet_size(const std::string& url) {
    web::RequestOptions options;
    return web::http_request_wininet(url, options).size();
}

}  // namespace

int main() {
    platform::http_global_init();
    const double cap_mib = static_cast<double>(platform::kMaxResponseBody) / kMiB;

    std::printf("1 GiB answer (cap %.0f MiB)            heap MiB  x cap   rss MiB  body MiB\n",
                cap_mib);
    using test_support::Misbehaviour;
    const std::pair<Misbehaviour, const char*> modes[] = {
        {Misbehaviour::huge_with_length, "announced"},
        {Misbehaviour::huge_close_delimited, "close-delimited"},
        {Misbehaviour::huge_chunked, "chunked"}};
    for (const auto& [mode, mode_name] : modes) {
        for (const bool wininet : {false, true}) {
            test_support::MisbehavingServer server(mode);
            const std::string url = server.url("/");
            const Peak p = measure([&] { return wininet ? wininet_size(url) : winhttp_size(url); });
            std::printf("  %-8s %-16s            %8.1f  %5.2fx  %8.1f  %8.1f\n",
                        wininet ? "WinINet" : "object", mode_name, p.heap_mib, p.heap_mib / cap_mib,
                        p.rss_mib, static_cast<double>(p.body) / kMiB);
        }
    }

    // The page comes from a fixed buffer, so the server allocates nothing per request.
    static const std::string page(kPageBytes, 'p');
    test_support::LoopbackServer server;
    server->Get("/length", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            page.size(), "text/html",
            [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(page.data() + offset, std::min<std::size_t>(length, 1 << 16));
            });
    });
    server->Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "text/html", [](std::size_t offset, httplib::DataSink& sink) {
                if (offset == page.size()) {
                    sink.done();
                    return true;
                }
                return sink.write(page.data() + offset,
                                  std::min<std::size_t>(page.size() - offset, 1 << 16));
            });
    });
    server.start();
    std::printf(
        "\n10 MB page through the request object  heap MiB  x body  rss MiB  (median of 5)\n");
    for (const char* path : {"/length", "/chunked"}) {
        std::vector<Peak> runs;
        for (int i = 0; i < 5; ++i) {
            runs.push_back(measure([&] { return winhttp_size(server.url(path)); }));
        }
        std::sort(runs.begin(), runs.end(),
                  [](const Peak& a, const Peak& b) { return a.heap_mib < b.heap_mib; });
        const Peak& p = runs[runs.size() / 2];
        const double body_mib = static_cast<double>(p.body) / kMiB;
        std::printf("  %-36s  %8.1f  %5.2fx  %7.1f  (target <= 1.3x)\n", path + 1, p.heap_mib,
                    body_mib > 0 ? p.heap_mib / body_mib : 0.0, p.rss_mib);
    }
    return 0;
}
