#include "platform/curl_session.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/http_transport.h"

namespace platform::curl {

void EasyDeleter::operator()(CURL* handle) const noexcept {
    curl_easy_cleanup(handle);
}

void SlistDeleter::operator()(curl_slist* list) const noexcept {
    curl_slist_free_all(list);
}

namespace {

// The connection, DNS and TLS session caches of one thread. libcurl's connection
// sharing across threads is unreliable, so every thread gets its own; the locks only
// guard against a handle made on one thread being used on another.
struct ShareState {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<ShareState*>(self)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<ShareState*>(self)->locks[data].unlock();
    }
};

struct ShareStateDeleter {
    void operator()(ShareState* state) const noexcept {
        if (curl_share_cleanup(state->share) != CURLSHE_OK) {
            // A handle still uses the share (it outlived its thread): leaving the state
            // alive is the only safe choice.
            return;
        }
        std::default_delete<ShareState>()(state);
    }
};
using SharePtr = std::unique_ptr<ShareState, ShareStateDeleter>;

struct MultiDeleter {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

SharePtr make_share() {
    auto state = std::make_unique<ShareState>();
    state->share = curl_share_init();
    if (state->share == nullptr) {
        return nullptr;
    }
    curl_share_setopt(state->share, CURLSHOPT_LOCKFUNC, &ShareState::lock);
    curl_share_setopt(state->share, CURLSHOPT_UNLOCKFUNC, &ShareState::unlock);
    curl_share_setopt(state->share, CURLSHOPT_USERDATA, state.get());
    curl_share_setopt(state->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(state->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(state->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return SharePtr(state.release());
}

// A check rotates over six hosts; libcurl's default cache (4 connections per easy handle
// in the multi) would drop a connection on every request and pay a new handshake each time.
constexpr long kConnectionCacheSize = 16;

MultiHandle make_multi() {
    MultiHandle multi{curl_multi_init()};
    if (multi) {
        curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, kConnectionCacheSize);
    }
    return multi;
}

// Per thread: the share first, so the multi handle (declared after it) goes first.
struct ThreadTransfer {
    SharePtr share = make_share();
    MultiHandle multi = make_multi();
};

ThreadTransfer& this_thread_transfer() {
    thread_local ThreadTransfer transfer;
    return transfer;
}

// The multi handles of the transfers under way, so an abort can wake each one.
std::mutex registry_mutex;
std::vector<CURLM*> active_multis;
std::atomic<bool> aborted{false};

class ActiveTransfer {
  public:
    ActiveTransfer(CURLM* multi, CURL* handle) : multi_(multi), handle_(handle) {
        std::lock_guard lock(registry_mutex);
        active_multis.push_back(multi_);
        added_ = curl_multi_add_handle(multi_, handle_) == CURLM_OK;
    }
    ~ActiveTransfer() {
        if (added_) {
            curl_multi_remove_handle(multi_, handle_);
        }
        std::lock_guard lock(registry_mutex);
        active_multis.erase(std::find(active_multis.begin(), active_multis.end(), multi_));
    }
    ActiveTransfer(const ActiveTransfer&) = delete;
    ActiveTransfer& operator=(const ActiveTransfer&) = delete;
    bool added() const { return added_; }

  private:
    CURLM* multi_;
    CURL* handle_;
    bool added_ = false;
};

// Bytes moved so far in either direction, headers included.
curl_off_t bytes_moved(CURL* handle) {
    long request_size = 0;
    long header_size = 0;
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &request_size);
    curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &header_size);
    curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
    return request_size + header_size + uploaded + downloaded;
}

bool connected(CURL* handle) {
    curl_off_t pretransfer_us = 0;
    curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer_us);
    return pretransfer_us > 0;
}

bool still_sending(CURL* handle) {
    long request_size = 0;
    curl_off_t upload_total = -1;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &request_size);
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &upload_total);
    curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    return request_size == 0 || (upload_total > 0 && uploaded < upload_total);
}

// Without a stall bound the poll still returns now and then; an abort wakes it anyway.
constexpr int kIdlePollMs = 1000;

CURLcode run_transfer(CURL* handle, const StallLimits& limits) {
    using Clock = std::chrono::steady_clock;
    if (handle == nullptr) {
        return CURLE_BAD_FUNCTION_ARGUMENT;
    }
    if (aborted.load()) {
        return CURLE_ABORTED_BY_CALLBACK;
    }
    CURLM* multi = this_thread_transfer().multi.get();
    if (multi == nullptr) {
        return CURLE_OUT_OF_MEMORY;
    }
    ActiveTransfer transfer(multi, handle);
    if (!transfer.added()) {
        return CURLE_FAILED_INIT;
    }
    const bool bounded = limits.send.count() > 0 || limits.receive.count() > 0;
    curl_off_t last_bytes = -1;
    Clock::time_point last_progress = Clock::now();
    for (;;) {
        // Checked after registering, so an abort that raced the start is not missed.
        if (aborted.load()) {
            return CURLE_ABORTED_BY_CALLBACK;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
                return message->data.result;
            }
        }
        int wait_ms = kIdlePollMs;
        if (bounded && connected(handle)) {
            const Clock::time_point now = Clock::now();
            const curl_off_t bytes = bytes_moved(handle);
            if (bytes != last_bytes) {
                last_bytes = bytes;
                last_progress = now;
            }
            const auto limit = still_sending(handle) ? limits.send : limits.receive;
            if (limit.count() > 0) {
                const auto idle =
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - last_progress);
                if (idle >= limit) {
                    return CURLE_OPERATION_TIMEDOUT;
                }
                wait_ms = static_cast<int>(std::min<long long>(wait_ms, (limit - idle).count()));
            }
        }
        if (curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
    }
}

}  // namespace

EasyHandle new_easy_handle() {
    http_global_init();
    EasyHandle handle(curl_easy_init());
    if (!handle) {
        return handle;
    }
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (ShareState* state = this_thread_transfer().share.get()) {
        curl_easy_setopt(h, CURLOPT_SHARE, state->share);
    }
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const Text bundle = ca_bundle();
    if (!bundle.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, bundle.c_str());  // libcurl copies the string
    }
    return handle;
}

CURLcode perform(CURL* handle) {
    return run_transfer(handle, StallLimits{});
}

CURLcode perform(CURL* handle, const StallLimits& limits) {
    return run_transfer(handle, limits);
}

}  // namespace platform::curl

namespace platform {

void abort_all_transfers() {
    curl::aborted.store(true);
    std::lock_guard lock(curl::registry_mutex);
    for (CURLM* multi : curl::active_multis) {
        curl_multi_wakeup(multi);
    }
}

void resume_transfers() {
    curl::aborted.store(false);
}

bool transfers_aborted() {
    return curl::aborted.load();
}

}  // namespace platform
