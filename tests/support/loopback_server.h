// Servers on 127.0.0.1 for tests that make real transfers. Nothing here reaches beyond
// the loopback interface, and every server picks a free random port.
//
// LoopbackServer: an HTTP or HTTPS server (cpp-httplib) that records every request.
//
//   test_support::LoopbackServer server(test_support::Scheme::https);
//   server->Get("/hello", [](const httplib::Request&, httplib::Response& res) {
//       res.set_content("hi", "text/plain");
//   });
//   server.start();
//   platform::set_ca_bundle(test_support::TestCertificate::trusted().cert_path);
//   auto body = web::http_request_winhttp(server.url("/hello"));
//   EXPECT_EQ(server.requests().at(0).header("Referer"), server.url("/hello"));
//
//   - Add handlers through operator-> before start(); the server stops and joins its
//     thread when it goes out of scope (or at stop()).
//   - Do not replace the post-routing handler: it records the requests.
//   - TCP_NODELAY is on and keep-alive allows many requests per connection, so a client
//     that reuses connections is not slowed down by the server.
//
// SilentServer: accepts TCP connections and never reads or answers (time-out tests).
// CannedServer: answers every request with fixed raw bytes.
// ForwardProxy: a plain-HTTP forward proxy that records what it was sent (the
//   Proxy-Authorization header, the absolute-form target) and forwards the request.
// ClosedPort, closed_port(): a port on 127.0.0.1 where nothing listens.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_certificate.h"

namespace test_support {

enum class Scheme { http, https };

// One request as the server received it.
struct RecordedRequest {
    std::string method;
    std::string target;  // the request target as sent: path and query, still escaped
    std::string path;    // the decoded path
    std::vector<std::pair<std::string, std::string>> headers;  // name order, case kept
    std::string body;

    // The first value of the header `name` (any case), or "" when there is none.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

class LoopbackServer {
  public:
    // An https server presents `certificate` (the trusted test certificate by default).
    explicit LoopbackServer(Scheme scheme = Scheme::http,
                            const TestCertificate& certificate = TestCertificate::trusted());
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // The server itself, to add handlers before start().
    httplib::Server* operator->() { return server_.get(); }
    httplib::Server& server() { return *server_; }

    // Binds 127.0.0.1 on a free port and serves on a thread; returns once it is listening.
    void start();
    // Stops serving and joins the thread; idempotent.
    void stop();

    int port() const { return port_; }
    std::string base_url() const;                  // "http://127.0.0.1:PORT" (or https)
    std::string url(std::string_view path) const;  // base_url() + path
    // "127.0.0.1:PORT", as a proxy address.
    std::string host_port() const;

    // Every request received so far, in order.
    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    void clear_requests();

  private:
    Scheme scheme_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

// A listening socket on 127.0.0.1 and a pipe that wakes the thread serving it: the
// ground of the servers below, which speak raw bytes.
class RawListener {
  public:
    RawListener();
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    int port() const { return port_; }
    int fd() const { return listen_fd_; }
    std::string url(std::string_view path) const;  // "http://127.0.0.1:PORT/..."
    // Makes every wait_readable(), wait_writable() and pause() return false from now on.
    void wake();
    // Waits until `fd` can be read; false when the listener was woken instead.
    bool wait_readable(int fd) const;
    // Waits until `fd` can be written; false when the listener was woken instead.
    bool wait_writable(int fd) const;
    // Waits `duration`; false when the listener was woken first.
    bool pause(std::chrono::milliseconds duration) const;
    // Reads up to the end of a request head (the blank line) and returns it; nullopt when
    // the listener was woken first. A client that stops sending ends the head early.
    std::optional<std::string> read_head(int fd) const;

  private:
    int listen_fd_ = -1;
    int wake_fds_[2] = {-1, -1};
    int port_ = 0;
};

// Accepts connections on 127.0.0.1 and keeps them open without a byte of answer, until
// it is destroyed. A client waits on it until its own time-out (or abort) ends the wait.
class SilentServer {
  public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return listener_.port(); }
    std::string url(std::string_view path = "/") const { return listener_.url(path); }
    std::size_t accepted() const { return accepted_.load(); }

  private:
    void run();

    RawListener listener_;
    std::atomic<std::size_t> accepted_{0};
    std::thread thread_;
};

// Answers every connection with the same bytes, written as they are, once the request
// head has arrived, and then closes it: for responses no ordinary server would send.
class CannedServer {
  public:
    explicit CannedServer(std::string response);
    ~CannedServer();
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    std::string url(std::string_view path = "/") const { return listener_.url(path); }

  private:
    void run();

    std::string response_;
    RawListener listener_;
    std::thread thread_;
};

// A forward proxy for plain-HTTP requests (absolute-form targets). It records each
// request as it arrived, then forwards it to the origin without the hop-by-hop and
// Proxy-* headers and relays the status, headers and body. A request carrying no
// absolute http:// target gets 400.
class ForwardProxy {
  public:
    ForwardProxy();
    ~ForwardProxy() = default;

    // "127.0.0.1:PORT": the form the request object's SetProxy takes.
    std::string address() const { return server_.host_port(); }
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

  private:
    LoopbackServer server_;
};

// A port on 127.0.0.1 that nothing listens on, reserved while this object lives: a socket
// stays bound to it without listening, so connecting is refused at once and no server of
// a test running beside this one can take the port meanwhile.
class ClosedPort {
  public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// The port of a ClosedPort that lives until the process ends.
int closed_port();

}  // namespace test_support
