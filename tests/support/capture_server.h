// CaptureServer: an HTTP server on 127.0.0.1 that keeps the raw bytes every connection
// carried, so a test sees exactly what went on the wire: how many requests arrived and
// every byte of their heads. It answers each request it can cut from a connection with a
// small 200 and keeps the connection open, so a client that reuses connections does.
//
//   test_support::CaptureServer server;
//   web::http_request_wininet(server.url("/x"), options);
//   for (const std::string& bytes : server.take()) {   // one entry per connection
//       std::string rest;
//       auto requests = test_support::split_requests(bytes, &rest);
//       EXPECT_EQ(requests.size(), 1u);
//       EXPECT_TRUE(rest.empty());
//   }
//
// It needs POSIX sockets only (no test framework, no HTTP library), so fuzz targets build
// it as well.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

// One request cut from a connection's bytes.
struct WireRequest {
    std::string head;  // request line and header lines, each with its CR LF; no empty line
    std::string body;  // as framed: Content-Length bytes, or the chunks' data joined
};

// The whole requests at the front of `bytes`, each framed as a server frames it: the head
// ends at the first empty line, the body is Content-Length bytes or chunked (no framing
// header: no body). Cutting stops at a request that is incomplete or whose framing cannot
// be read; `rest` (when given) receives the bytes from there on.
std::vector<WireRequest> split_requests(std::string_view bytes, std::string* rest = nullptr);

// A request line "METHOD target HTTP/1.x" (method a token, target without blanks or
// control bytes) and after it only "Name: value" lines: a token for the name and no CR,
// LF or NUL in the value. Every line ends in CR LF.
bool is_clean_head(std::string_view head);

class CaptureServer {
  public:
    CaptureServer();
    ~CaptureServer();
    CaptureServer(const CaptureServer&) = delete;
    CaptureServer& operator=(const CaptureServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path = "/") const;  // "http://127.0.0.1:PORT" + path

    // The bytes that arrived since the last take, one entry per connection that carried
    // any, in the order the connections were accepted. Whatever a client had sent before
    // the call is included.
    std::vector<std::string> take();

  private:
    // Owns one file descriptor.
    class Fd {
      public:
        explicit Fd(int fd = -1) : fd_(fd) {}
        ~Fd() { reset(); }
        Fd(Fd&& other) noexcept;
        Fd& operator=(Fd&& other) noexcept;
        int get() const { return fd_; }
        void reset();

      private:
        int fd_;
    };

    struct Connection {
        Fd socket;             // closed once the client closed its end
        std::string received;  // since the last take
        std::string pending;   // not yet cut into answered requests
    };

    void run();
    void wake();
    void accept_waiting();
    // Reads what `connection` has; false once the peer closed it.
    bool receive(Connection& connection);

    Fd listener_;
    Fd wake_read_;
    Fd wake_write_;
    int port_ = 0;

    std::mutex mutex_;
    std::condition_variable drained_;
    std::map<std::size_t, Connection> connections_;  // by order of acceptance
    std::size_t next_id_ = 0;
    unsigned long long take_requests_ = 0;  // takes asked for
    unsigned long long takes_served_ = 0;   // takes the serving thread has drained for
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace test_support
