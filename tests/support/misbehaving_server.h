// A plain-HTTP server on 127.0.0.1 that answers every request with 200 and then
// misbehaves in one chosen way, for tests of what a client does with answers no honest
// server sends.
//
//   test_support::MisbehavingServer server(test_support::Misbehaviour::reset_midway);
//   web::RequestOptions options;
//   web::http_request_wininet(server.url("/getPseudo.do"), options);
//   EXPECT_FALSE(options.complete);
//   EXPECT_EQ(server.request_count(), 1u);
//
// It serves on a random free port from construction until destruction, one connection at
// a time, and closes each connection after its answer. The huge bodies are made as they
// are sent, so the server itself holds almost nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/loopback_server.h"

namespace test_support {

// The size of the huge answers: 1 GiB.
inline constexpr std::uint64_t kHugeBodyBytes = std::uint64_t{1} << 30;

enum class Misbehaviour {
    huge_with_length,      // Content-Length: 1 GiB, and the bytes
    huge_close_delimited,  // no Content-Length: 1 GiB, then the connection closes
    huge_chunked,          // chunked: 1 GiB in chunks of 64 KiB
    trickle,               // no Content-Length: one byte of the body per interval, never ending
    reset_midway,          // Content-Length of the whole body, half of it, then a TCP reset
    bad_chunk,             // chunked: half the body as one chunk, then the chunk size "zz"
};

class MisbehavingServer {
  public:
    // `body` is the answer's text where the mode sends one (trickle, reset_midway,
    // bad_chunk); `interval` is the trickle's pace.
    explicit MisbehavingServer(Misbehaviour mode,
                               std::string body = "Morvane misbehaving answer: never whole.",
                               std::chrono::milliseconds interval = std::chrono::seconds(1));
    ~MisbehavingServer();
    MisbehavingServer(const MisbehavingServer&) = delete;
    MisbehavingServer& operator=(const MisbehavingServer&) = delete;

    int port() const { return listener_.port(); }
    std::string url(std::string_view path = "/") const { return listener_.url(path); }
    // Requests whose head arrived.
    std::size_t request_count() const { return requests_.load(); }
    // Body bytes written so far, over all connections.
    std::uint64_t body_bytes_sent() const { return body_bytes_sent_.load(); }

  private:
    void run();
    void answer(int fd);
    // Sends every byte (false when the client is gone or the server stops); body bytes
    // are counted.
    bool send_all(int fd, std::string_view data, bool body = false);
    bool send_huge(int fd);

    Misbehaviour mode_;
    std::string body_;
    std::chrono::milliseconds interval_;
    RawListener listener_;
    std::atomic<std::size_t> requests_{0};
    std::atomic<std::uint64_t> body_bytes_sent_{0};
    std::thread thread_;
};

}  // namespace test_support
