#include "platform/http_transport.h"

#include <curl/curl.h>

#include <mutex>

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

}  // namespace platform
