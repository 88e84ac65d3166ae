#include "platform/curl_session.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>

#include "platform/header_line.h"
#include "platform/http_transport.h"

namespace platform::curl {

void EasyDeleter::operator()(CURL* handle) const noexcept {
    curl_easy_cleanup(handle);
}

void SlistDeleter::operator()(curl_slist* list) const noexcept {
    curl_slist_free_all(list);
}

void append(Slist& list, const std::string& line) {
    if (curl_slist* head = curl_slist_append(list.get(), line.c_str())) {
        (void)list.release();
        list.reset(head);
    }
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

// Per thread, destroyed in reverse: the easy handle leaves the share before the share goes.
struct ThreadTransfer {
    SharePtr share = make_share();
    MultiHandle multi = make_multi();
    EasyHandle easy;
    bool lent = false;
};

ThreadTransfer& this_thread_transfer() {
    thread_local ThreadTransfer transfer;
    return transfer;
}

EasyHandle new_easy_handle(const ThreadTransfer& thread) {
    EasyHandle handle(curl_easy_init());
    if (handle && thread.share) {
        // curl_easy_reset keeps the share, so this is set once per handle.
        curl_easy_setopt(handle.get(), CURLOPT_SHARE, thread.share->share);
    }
    return handle;
}

void set_common_options(CURL* h) {
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const Text bundle = ca_bundle();
    if (!bundle.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, bundle.c_str());  // libcurl copies the string
    }
}

class ActiveTransfer {
  public:
    ActiveTransfer(CURLM* multi, CURL* handle) : watch_(multi), multi_(multi), handle_(handle) {
        added_ = curl_multi_add_handle(multi_, handle_) == CURLM_OK;
    }
    ~ActiveTransfer() {
        if (added_) {
            curl_multi_remove_handle(multi_, handle_);
        }
    }
    ActiveTransfer(const ActiveTransfer&) = delete;
    ActiveTransfer& operator=(const ActiveTransfer&) = delete;
    bool added() const { return added_; }

  private:
    AbortWatch watch_;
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
    if (transfers_aborted()) {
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
        if (transfers_aborted()) {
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
        // libcurl shortens the wait to its own next time-out (connect, whole transfer).
        if (curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
    }
}

struct Collector {
    CURL* handle;
    Reply& reply;
    bool body_started = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& collector = *static_cast<Collector*>(user);
    Reply& reply = collector.reply;
    const size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or an interim answer) replaces what came before.
        reply = Reply{};
        reply.status_line = line;
        collector.body_started = false;
    } else if (line.empty()) {
        if (!reply.head_complete && !reply.status_line.empty()) {
            reply.head_complete = true;
            reply.head_lines = reply.lines.size();
        }
    } else {
        reply.lines.emplace_back(line);
    }
    return bytes;
}

// Returning a count other than the one given ends the transfer (CURLE_WRITE_ERROR).
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& collector = *static_cast<Collector*>(user);
    ByteBuffer& body = collector.reply.body;
    const size_t bytes = size * count;
    if (!collector.body_started) {
        collector.body_started = true;
        // libcurl passes no body of a redirect it follows, so this is the final response.
        curl_off_t announced = -1;
        curl_easy_getinfo(collector.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > static_cast<curl_off_t>(kMaxResponseBody)) {
            collector.reply.over_cap = true;
            return 0;
        }
        if (announced > 0) {
            body.reserve(static_cast<std::size_t>(announced));
        }
    }
    if (bytes > kMaxResponseBody - body.size()) {
        collector.reply.over_cap = true;
        return 0;
    }
    if (body.size() + bytes > body.capacity()) {
        // Powers of two up to the cap (itself one), so the last step lands on the cap
        // exactly instead of a copy of nearly the cap into the cap.
        body.reserve(std::min(kMaxResponseBody, std::bit_ceil(body.size() + bytes)));
    }
    // Through unsigned bytes, so the copy is one memmove rather than a loop over chars.
    const auto* first = reinterpret_cast<const std::uint8_t*>(data);
    body.insert(body.end(), first, first + bytes);
    return bytes;
}

// The name of a header line: up to the colon, or the semicolon of libcurl's "Name;".
std::string_view line_name(std::string_view line) {
    return line.substr(0, line.find_first_of(":;"));
}

}  // namespace

Lease::Lease(bool fresh) {
    http_global_init();
    ThreadTransfer& thread = this_thread_transfer();
    if (!fresh && !thread.lent) {
        if (thread.easy) {
            curl_easy_reset(thread.easy.get());
        } else {
            thread.easy = new_easy_handle(thread);
        }
        if (thread.easy) {
            handle_ = thread.easy.get();
            borrowed_ = true;
            thread.lent = true;
        }
    }
    if (handle_ == nullptr) {
        own_ = new_easy_handle(thread);
        handle_ = own_.get();
    }
    if (handle_ != nullptr) {
        set_common_options(handle_);
    }
}

Lease::~Lease() {
    if (borrowed_) {
        this_thread_transfer().lent = false;
    }
}

void set_method(CURL* h, std::string_view method, const void* body, std::size_t size) {
    static const char kEmpty[] = "";
    if (method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        return;
    }
    if (method == "GET" && size == 0) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (size > 0 || method == "POST" || method == "PUT") {
        // An empty POST still goes as "Content-Length: 0".
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, size > 0 ? body : kEmpty);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    }
    if (method != "POST") {
        const std::string verb(method);
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb.c_str());  // libcurl copies it
    }
}

Slist header_list(const std::vector<std::string>& lines,
                  std::initializer_list<std::string_view> blanked) {
    Slist list;
    for (const std::string& line : lines) {
        append(list, line);
    }
    for (std::string_view name : blanked) {
        const bool given = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return equal_ignoring_case(line_name(line), name);
        });
        if (!given) {
            append(list, std::string(name) + ":");
        }
    }
    return list;
}

CURLcode exchange(CURL* handle, Reply& reply, const Limits& limits) {
    if (handle == nullptr) {
        return CURLE_BAD_FUNCTION_ARGUMENT;
    }
    reply = Reply{};
    Collector collector{handle, reply};
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &collector);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    return run_transfer(handle, limits.stall);
}

}  // namespace platform::curl
