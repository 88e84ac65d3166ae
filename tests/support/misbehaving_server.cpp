/*
 * Serves connections one at a time on its own thread: for each it reads the head, drains any body
 * the head announces, then answers with a response broken in the way `mode_` selects, namely huge
 * bodies under three framings, a body trickled one byte per interval, a reset halfway or a
 * malformed chunk. Every send goes through send_all, which waits on the listener for writability,
 * so the wake() in the destructor ends a send that is still under way, and it counts the body
 * bytes that left. Each connection is closed after its answer, abortively for reset_midway.
 */
#include "tests/support/misbehaving_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace test_support {
namespace {

// Size of each block of a huge body, and of each chunk when it is chunked.
constexpr std::size_t kBlock = 64 * 1024;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The request body's length from the head, 0 when it announces none.
std::size_t announced_length(const std::string& head) {
    // Lowercased so the header matches in any case; the leading CR LF requires the name to begin a
    // line after the request line.
    const std::string text = lower(head);
    const std::size_t at = text.find("\r\ncontent-length:");
    // 17 is the length of the matched text; strtoull skips the blank after the colon, so
    // "Content-Length: 42" gives 42, and a value it cannot parse gives 0.
    return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + 17, nullptr, 10);
}

std::string chunk_size_line(std::size_t size) {
    char line[32];
    // Hex without padding: 65536 gives "10000\r\n".
    std::snprintf(line, sizeof line, "%zx\r\n", size);
    return line;
}

}  // namespace

// An empty body becomes "x", so trickle's `i % body_.size()` never divides by zero and a half can
// be taken.
MisbehavingServer::MisbehavingServer(Misbehaviour mode, std::string body,
                                     std::chrono::milliseconds interval)
    : mode_(mode),
      body_(body.empty() ? std::string("x") : std::move(body)),
      interval_(interval),
      thread_([this] { run(); }) {}

MisbehavingServer::~MisbehavingServer() {
    // The wake makes any wait in answer() or run() return false, so the thread unwinds and the
    // join returns.
    listener_.wake();
    thread_.join();
}

void MisbehavingServer::run() {
    while (listener_.wait_readable(listener_.fd())) {
        const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            answer(fd);
        }
    }
}

bool MisbehavingServer::send_all(int fd, std::string_view data, bool body) {
    while (!data.empty()) {
        if (!listener_.wait_writable(fd)) {
            return false;
        }
        // MSG_DONTWAIT keeps send itself from blocking, so only wait_writable waits and a wake can
        // interrupt it; EAGAIN or EINTR loops back to that wait.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
        // Only body bytes count toward `body_bytes_sent_`, not heads, chunk lines or terminators.
        if (body) {
            body_bytes_sent_ += static_cast<std::uint64_t>(sent);
        }
    }
    return true;
}

bool MisbehavingServer::send_huge(int fd) {
    const std::string block(kBlock, 'x');
    const bool chunked = mode_ == Misbehaviour::huge_chunked;
    const std::string size_line = chunk_size_line(kBlock);
    // Chunked mode wraps each block in its size line and CR LF and ends with the zero chunk; the
    // other modes send bare blocks.
    for (std::uint64_t sent = 0; sent < kHugeBodyBytes; sent += kBlock) {
        if ((chunked && !send_all(fd, size_line)) || !send_all(fd, block, true) ||
            (chunked && !send_all(fd, "\r\n"))) {
            return false;
        }
    }
    return !chunked || send_all(fd, "0\r\n\r\n");
}

void MisbehavingServer::answer(int fd) {
    std::optional<std::string> head = listener_.read_head(fd);
    bool reset = false;
    // A head with no blank line (the client stopped early) gets no answer; a wake returns nullopt
    // and also just closes.
    if (head && head->find("\r\n\r\n") != std::string::npos) {
        ++requests_;
        // Take the request body off the line, so closing sends no reset of its own.
        const std::size_t body_start = head->find("\r\n\r\n") + 4;
        // read_head may already hold part of the body: with Content-Length 10 and 4 bytes past the
        // blank line, 6 are left; the min keeps `left` from wrapping when more arrived.
        std::size_t left = announced_length(*head);
        left -= std::min(left, head->size() - body_start);
        char buffer[4096];
        while (left > 0 && listener_.wait_readable(fd)) {
            // Reads at most `left`, so nothing past the announced body is consumed.
            const ssize_t got = ::recv(fd, buffer, std::min(left, sizeof buffer), 0);
            if (got <= 0) {
                break;
            }
            left -= static_cast<std::size_t>(got);
        }
        // The first half, rounded down: "hello" gives "he".
        const std::string half = body_.substr(0, body_.size() / 2);
        const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
        switch (mode_) {
            case Misbehaviour::huge_with_length:
                if (send_all(fd, ok + "Content-Length: " + std::to_string(kHugeBodyBytes) +
                                     "\r\n\r\n")) {
                    send_huge(fd);
                }
                break;
            case Misbehaviour::huge_close_delimited:
                if (send_all(fd, ok + "Connection: close\r\n\r\n")) {
                    send_huge(fd);
                }
                break;
            case Misbehaviour::huge_chunked:
                if (send_all(fd, ok + "Transfer-Encoding: chunked\r\n\r\n")) {
                    send_huge(fd);
                }
                break;
            case Misbehaviour::trickle:
                if (send_all(fd, ok + "Connection: close\r\n\r\n")) {
                    // One byte every `interval_`, cycling through the body, until a wake or a
                    // failed send.
                    for (std::size_t i = 0; listener_.pause(interval_); ++i) {
                        if (!send_all(fd, std::string_view(body_).substr(i % body_.size(), 1),
                                      true)) {
                            break;
                        }
                    }
                }
                break;
            case Misbehaviour::reset_midway:
                // The full length is announced but only half is sent before the reset.
                if (send_all(fd,
                             ok + "Content-Length: " + std::to_string(body_.size()) + "\r\n\r\n") &&
                    send_all(fd, half, true)) {
                    // Let the half arrive before the reset overtakes it.
                    listener_.pause(std::chrono::milliseconds(100));
                }
                // Set even when a send failed, so the connection is always closed abortively in
                // this mode.
                reset = true;
                break;
            case Misbehaviour::bad_chunk:
                if (send_all(fd, ok + "Transfer-Encoding: chunked\r\n\r\n") &&
                    send_all(fd, chunk_size_line(half.size())) && send_all(fd, half, true) &&
                    send_all(fd, "\r\nzz\r\n")) {
                    listener_.pause(std::chrono::milliseconds(100));
                }
                break;
        }
    }
    if (reset) {
        // A zero linger time makes close() send a reset instead of an orderly end.
        const linger abortive{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    ::close(fd);
}

}  // namespace test_support
