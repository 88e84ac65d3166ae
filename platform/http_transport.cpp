#include "platform/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace platform {
namespace {

std::mutex& ca_bundle_mutex() {
    static std::mutex mutex;
    return mutex;
}

Text& ca_bundle_path() {
    static Text path;
    return path;
}

// The multi handles of the transfers under way, so an abort can wake each one.
std::mutex watch_mutex;
std::vector<void*> watched_multis;
std::atomic<bool> aborted{false};

}  // namespace

void http_global_init() {
    static std::once_flag once;
    // Never paired with curl_global_cleanup: handles may live until the process ends.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void set_ca_bundle(const Text& path) {
    std::lock_guard lock(ca_bundle_mutex());
    ca_bundle_path() = path;
}

Text ca_bundle() {
    std::lock_guard lock(ca_bundle_mutex());
    return ca_bundle_path();
}

void abort_all_transfers() {
    aborted.store(true);
    std::lock_guard lock(watch_mutex);
    for (void* multi : watched_multis) {
        curl_multi_wakeup(static_cast<CURLM*>(multi));
    }
}

void resume_transfers() {
    aborted.store(false);
}

bool transfers_aborted() {
    return aborted.load();
}

AbortWatch::AbortWatch(void* multi) : multi_(multi) {
    std::lock_guard lock(watch_mutex);
    watched_multis.push_back(multi_);
}

AbortWatch::~AbortWatch() {
    std::lock_guard lock(watch_mutex);
    watched_multis.erase(std::find(watched_multis.begin(), watched_multis.end(), multi_));
}

}  // namespace platform
