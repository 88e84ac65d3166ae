// The baseline of the HTTP benchmarks: the same URLs fetched by a plain libcurl loop, with
// one easy handle reused for every request, as a hand-written client would do it. With
// `Lines::program`, each request also carries the header lines the program sends (Accept,
// Referer, Accept-Language, User-Agent), so both sides put the same request on the wire.
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/timing.h"
#include "web/http_headers.h"
#include "web/request_options.h"

namespace bench {

struct BareCurlRun {
    double elapsed_ms = 0;
    int failures = 0;      // transfers that failed or did not answer 200
    long connections = 0;  // new connections libcurl opened
};

namespace bare_curl_detail {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// The program's default header lines for a GET of `url`, as a libcurl list.
inline Slist program_header_lines(const std::string& url) {
    std::string block;
    web::add_default_headers(block, url, web::kMethodGet, true);
    Slist list;
    for (std::size_t from = 0; from <= block.size();) {
        const std::size_t end = std::min(block.find("\r\n", from), block.size());
        list.reset(curl_slist_append(list.release(), block.substr(from, end - from).c_str()));
        from = end + 2;
    }
    return list;
}

inline std::size_t append(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

}  // namespace bare_curl_detail

enum class Lines { url_only, program };

// Fetches `urls` in order on a fresh thread (so no connection is warm from an earlier
// round), trusting `ca_file`. The handle is made once; only the URL (and the header list,
// made before the clock starts) changes per request. curl_global_init must have run.
inline BareCurlRun bare_curl_loop(const std::vector<std::string>& urls, const std::string& ca_file,
                                  Lines lines = Lines::url_only) {
    BareCurlRun run;
    std::thread([&] {
        std::vector<bare_curl_detail::Slist> headers;
        if (lines == Lines::program) {
            for (const std::string& url : urls) {
                headers.push_back(bare_curl_detail::program_header_lines(url));
            }
        }
        const auto start = Clock::now();
        bare_curl_detail::Easy easy(curl_easy_init());
        if (!easy) {
            run.failures = static_cast<int>(urls.size());
            return;
        }
        CURL* h = easy.get();
        std::string body;
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
        // The default cache of 5 would close one of six services' connections every turn
        // of a rotation over six hosts; keep them all, as the program's transport does.
        curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 16L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &bare_curl_detail::append);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
        for (std::size_t i = 0; i < urls.size(); ++i) {
            body.clear();
            curl_easy_setopt(h, CURLOPT_URL, urls[i].c_str());
            if (!headers.empty()) {
                curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers[i].get());
            }
            long status = 0;
            long connections = 0;
            const bool done = curl_easy_perform(h) == CURLE_OK;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connections);
            run.failures += !done || status != 200;
            run.connections += connections;
        }
        // Taken before the handle closes its connections: the program's per-thread handle
        // closes them at thread exit, outside its timing too.
        run.elapsed_ms = milliseconds(Clock::now() - start);
    }).join();
    return run;
}

}  // namespace bench
