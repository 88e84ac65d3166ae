/*
 * Implements the loopback servers. LoopbackServer wraps a cpp-httplib server whose post-routing
 * handler copies each routed request into a list guarded by `mutex_`, and stop() shuts down the
 * accepted sockets so joining the serving thread does not wait out keep-alive. RawListener pairs a
 * listening socket with a pipe: every wait polls the given descriptor together with the pipe's
 * read end, and the one byte wake() writes is never read back, so all current and later waits end.
 * SilentServer and CannedServer run accept loops on their own thread that end when their
 * destructor calls wake(). ForwardProxy is a LoopbackServer whose handlers relay to the origin,
 * and ClosedPort reserves a port by binding without listening.
 */
#include "tests/support/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/support/long_wait.h"

namespace test_support {
namespace {

// Equal only at the same length, then byte by byte through tolower on unsigned char, so
// "content-type" matches "Content-Type" but not "Content-Type " with a trailing blank.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// These names are left out both of recorded requests and of headers the proxy forwards.
bool is_address_pseudo_header(std::string_view name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

// A listening TCP socket on 127.0.0.1 with a kernel-chosen port.
int listen_on_loopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads the chosen one back into
    // `address`.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Any of the three failing closes the socket before throwing, so no descriptor is left open.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Shuts down every socket of this process whose local end is 127.0.0.1:`port`: the
// connections a server on that port accepted.
void shut_down_accepted_sockets(int port) {
    std::error_code error;
    // The error_code overload throws nothing: if /proc/self/fd cannot be opened the loop runs zero
    // times and nothing is shut down.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = -1;
        try {
            // Each entry's name is a descriptor number; a name stoi cannot parse is skipped.
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // getsockname fails on descriptors that are not sockets, so files and pipes are passed
        // over; a client socket of this process has its own ephemeral local port, so only the
        // server's ends match `port`.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
}

}  // namespace

// Linear scan in received order, so with repeated headers the first wins; since a missing header
// and an empty value both give "", has_header tells them apart.
std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) {
            return value;
        }
    }
    return {};
}

bool RecordedRequest::has_header(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& entry) { return same_name(entry.first, name); });
}

LoopbackServer::LoopbackServer(Scheme scheme, const TestCertificate& certificate)
    : scheme_(scheme) {
    if (scheme == Scheme::https) {
        server_ = std::make_unique<httplib::SSLServer>(certificate.cert_path.c_str(),
                                                       certificate.key_path.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // For https this is where a certificate or key that could not be loaded surfaces.
    if (!server_->is_valid()) {
        throw std::runtime_error("loopback server: invalid (certificate?)");
    }
    // Without TCP_NODELAY every response stalls about 40 ms behind delayed ACKs.
    server_->set_tcp_nodelay(true);
    // A high per-connection request limit keeps httplib from closing a connection the client means
    // to reuse.
    server_->set_keep_alive_max_count(100000);
    // Runs before the response is written, so a client that has its answer always
    // finds its request recorded.
    server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        RecordedRequest record;
        record.method = req.method;
        record.target = req.target;
        record.path = req.path;
        record.body = req.body;
        for (const auto& [name, value] : req.headers) {
            // httplib adds the peer's addresses as pseudo-headers; they were never sent.
            if (!is_address_pseudo_header(name)) {
                record.headers.emplace_back(name, value);
            }
        }
        // The record is built before locking, so the lock only covers the push.
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(record));
    });
}

// Stopping first joins the thread while `server_` still exists; destroying a joinable std::thread
// would terminate the program.
LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("loopback server: bind failed");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only takes effect once the server runs; wait for that so it cannot be lost.
    const auto deadline = std::chrono::steady_clock::now() + kLongWait;
    // Spins with yield for at most kLongWait (60 s) rather than sleeping, so start() returns as
    // soon as the thread enters its loop.
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("loopback server: it never started listening");
        }
        std::this_thread::yield();
    }
}

void LoopbackServer::stop() {
    // The joinable check makes stop() idempotent and harmless when start() never ran; httplib is
    // told to stop before the sockets are shut down, so its loop does not pick up new work before
    // the join.
    if (thread_.joinable()) {
        server_->stop();
        // httplib's workers wait out the keep-alive time-out on connections the client
        // keeps open (a test's client usually does); ending those connections makes the
        // stop immediate.
        shut_down_accepted_sockets(port_);
        thread_.join();
    }
}

std::string LoopbackServer::base_url() const {
    return std::string(scheme_ == Scheme::https ? "https" : "http") + "://" + host_port();
}

std::string LoopbackServer::url(std::string_view path) const {
    return base_url() + std::string(path);
}

std::string LoopbackServer::host_port() const {
    return "127.0.0.1:" + std::to_string(port_);
}

// Returns a copy under the lock, so the caller can read it while the serving thread keeps
// appending.
std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LoopbackServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void LoopbackServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

RawListener::RawListener() {
    listen_fd_ = listen_on_loopback(port_);
    // The destructor does not run when a constructor throws, so the listening socket is closed
    // here by hand.
    if (::pipe2(wake_fds_, O_CLOEXEC) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error("pipe");
    }
}

RawListener::~RawListener() {
    ::close(wake_fds_[0]);
    ::close(wake_fds_[1]);
    ::close(listen_fd_);
}

std::string RawListener::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void RawListener::wake() {
    // One byte is enough: it is never read, so the pipe stays readable and every later wait sees
    // it; the (void)! discards write's result.
    char byte = 0;
    (void)!::write(wake_fds_[1], &byte, 1);
}

namespace {

enum class Wait { ready, woken, timed_out };

// With `fd` negative only the pipe is polled, which turns the call into a sleep of `timeout_ms`; a
// timeout of -1 waits with no limit, and a failed poll is retried with the full timeout again.
Wait wait_for(int fd, short events, int wake_fd, int timeout_ms) {
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
        const int count = ::poll(fd >= 0 ? fds : fds + 1, fd >= 0 ? 2 : 1, timeout_ms);
        if (count < 0) {
            continue;
        }
        if (count == 0) {
            return Wait::timed_out;
        }
        // The pipe is checked before `fd`, so when both are ready the call reports woken; this is
        // what lets wake() stop a loop on a busy socket.
        if ((fd >= 0 ? fds[1] : fds[0]).revents != 0) {
            return Wait::woken;
        }
        return Wait::ready;
    }
}

}  // namespace

bool RawListener::wait_readable(int fd) const {
    return wait_for(fd, POLLIN, wake_fds_[0], -1) == Wait::ready;
}

bool RawListener::wait_writable(int fd) const {
    return wait_for(fd, POLLOUT, wake_fds_[0], -1) == Wait::ready;
}

// Only the pipe is polled here, so the result is either timed out (true) or woken (false).
bool RawListener::pause(std::chrono::milliseconds duration) const {
    return wait_for(-1, 0, wake_fds_[0], static_cast<int>(duration.count())) != Wait::woken;
}

// The returned string can run past the blank line, since a recv may bring the start of the body
// with it; and when the client stops sending it may hold no blank line at all, so callers that
// need one check for it.
std::optional<std::string> RawListener::read_head(int fd) const {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!wait_readable(fd)) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;  // the client is done sending: answer what came
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head;
}

// `listener_` is declared before `thread_`, so the socket exists before run() starts using it.
SilentServer::SilentServer() : thread_([this] { run(); }) {}

SilentServer::~SilentServer() {
    listener_.wake();
    thread_.join();
}

void SilentServer::run() {
    // Accepted sockets stay open, unread, until wake() ends the loop; only then are they all
    // closed.
    std::vector<int> connections;
    while (listener_.wait_readable(listener_.fd())) {
        const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            connections.push_back(fd);
            // Atomic, since accepted() is read from the test's thread.
            ++accepted_;
        }
    }
    for (int fd : connections) {
        ::close(fd);
    }
}

CannedServer::CannedServer(std::string response)
    : response_(std::move(response)), thread_([this] { run(); }) {}

CannedServer::~CannedServer() {
    listener_.wake();
    thread_.join();
}

void CannedServer::run() {
    while (listener_.wait_readable(listener_.fd())) {
        const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // A head cut short by the client still gets the answer; only a wake (nullopt) skips it
        // and, below, ends the thread.
        const bool answer = listener_.read_head(fd).has_value();
        for (std::size_t sent = 0; answer && sent < response_.size();) {
            const ssize_t n =
                ::send(fd, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
        if (!answer) {
            return;
        }
    }
}

ForwardProxy::ForwardProxy() {
    auto forward = [](const httplib::Request& req, httplib::Response& res) {
        constexpr std::string_view scheme = "http://";
        if (req.target.rfind(scheme, 0) != 0) {
            res.status = 400;
            return;
        }
        std::size_t slash = req.target.find('/', scheme.size());
        std::string origin = req.target.substr(0, slash);
        httplib::Request upstream;
        upstream.method = req.method;
        upstream.path = slash == std::string::npos ? "/" : req.target.substr(slash);
        upstream.body = req.body;
        for (const auto& [name, value] : req.headers) {
            if (same_name(name, "Proxy-Authorization") || same_name(name, "Proxy-Connection") ||
                same_name(name, "Connection") || same_name(name, "Keep-Alive") ||
                same_name(name, "Content-Length") || same_name(name, "Host") ||
                is_address_pseudo_header(name)) {
                continue;
            }
            upstream.headers.emplace(name, value);
        }
        httplib::Client client(origin);
        // The path goes upstream exactly as received, without a second round of escaping.
        client.set_url_encode(false);
        client.set_tcp_nodelay(true);
        // A connection or send failure toward the origin becomes 502.
        auto result = client.send(upstream);
        if (!result) {
            res.status = 502;
            return;
        }
        res.status = result->status;
        // Framing and connection headers of the origin's answer are dropped because set_content
        // frames the body anew; with no Content-Type the body goes out as octet-stream.
        std::string content_type = "application/octet-stream";
        for (const auto& [name, value] : result->headers) {
            if (same_name(name, "Content-Type")) {
                content_type = value;
            } else if (!same_name(name, "Content-Length") &&
                       !same_name(name, "Transfer-Encoding") && !same_name(name, "Connection") &&
                       !same_name(name, "Keep-Alive")) {
                res.headers.emplace(name, value);
            }
        }
        res.set_content(result->body, content_type.c_str());
    };
    // Routes match any path, but only these five methods are relayed.
    server_->Get(".*", forward);
    server_->Post(".*", forward);
    server_->Put(".*", forward);
    server_->Delete(".*", forward);
    server_->Options(".*", forward);
    // Started here, so the proxy serves as soon as it is constructed; its requests are recorded by
    // LoopbackServer's handler.
    server_.start();
}

ClosedPort::ClosedPort() {
    // Bound without SO_REUSEADDR and never listening: the kernel neither hands the port to
    // another bind nor uses it as a connection's local port, and a SYN to it is refused.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        throw std::runtime_error("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd_);
        throw std::runtime_error("bind on 127.0.0.1");
    }
    // With `address` zeroed the bind took port 0, so the kernel's choice is read back through
    // getsockname.
    port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() {
    ::close(fd_);
}

// Each call reserves a new port; the static vector keeps every ClosedPort bound until the process
// ends, and the mutex serialises callers on different threads.
int closed_port() {
    static std::mutex mutex;
    static std::vector<std::unique_ptr<ClosedPort>> kept;
    std::lock_guard lock(mutex);
    kept.push_back(std::make_unique<ClosedPort>());
    return kept.back()->port();
}

}  // namespace test_support
