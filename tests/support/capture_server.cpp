#include "tests/support/capture_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <utility>

#include "tests/support/long_wait.h"

namespace test_support {
namespace {

// Written here rather than taken from the code under test, so the check does not share
// its faults.
bool is_tchar(unsigned char c) {
    // Digits, ASCII letters and these fifteen symbols are token characters; separators such as ':'
    // and space, control bytes and bytes 0x80 and above never are.
    constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kSymbols.find(static_cast<char>(c)) != std::string_view::npos;
}

// An empty string is not a token.
bool is_token(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return is_tchar(c); });
}

// Folds ASCII letters only and leaves every other byte as it is.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// Strips only spaces and tabs, from both ends.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The lines of a head (every one ends in CR LF), without their CR LF.
std::vector<std::string_view> head_lines(std::string_view head) {
    // A last piece without CR LF is dropped, so "GET / HTTP/1.1\r\nHost: h\r\n" gives two lines.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = head.find("\r\n", start)) != std::string_view::npos;
         start = end + 2) {
        lines.push_back(head.substr(start, end - start));
    }
    return lines;
}

std::optional<std::size_t> decimal(std::string_view text) {
    // More than 12 digits is refused, keeping the value below 10^12. Signs and spaces fail too,
    // while leading zeros are accepted.
    if (text.empty() || text.size() > 12 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::size_t value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

std::optional<std::size_t> hexadecimal(std::string_view text) {
    // Same 12-digit cap; either letter case is accepted and nothing else, so "1A" gives 26 and
    // "0x1A" fails.
    if (text.empty() || text.size() > 12) {
        return std::nullopt;
    }
    std::size_t value = 0;
    for (char c : text) {
        const char l = lower(c);
        const int digit = c >= '0' && c <= '9' ? c - '0' : l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::size_t>(digit);
    }
    return value;
}

// none means no body follows the head; unreadable makes split_requests stop and keep the bytes
// unsplit.
enum class Framing { none, length, chunked, unreadable };

// How the body after `head` is framed; `length` receives the Content-Length.
Framing framing_of(std::string_view head, std::size_t& length) {
    std::optional<std::size_t> content_length;
    bool lengths_differ = false;
    std::optional<std::string_view> coding;
    const std::vector<std::string_view> lines = head_lines(head);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view name = lines[i].substr(0, colon);
        const std::string_view value = trimmed(lines[i].substr(colon + 1));
        if (same_name(name, "Content-Length")) {
            const std::optional<std::size_t> n = decimal(value);
            // An unparsable Content-Length, or two that disagree, marks the lengths as differing.
            // Repeated equal values are accepted: 5 and 5 frames 5 bytes, while 5 and 6 is
            // unreadable.
            lengths_differ = lengths_differ || !n || (content_length && *content_length != *n);
            content_length = n;
        } else if (same_name(name, "Transfer-Encoding")) {
            coding = value;  // the last coding is what frames the body
        }
    }
    // Only the last comma-separated coding counts: "gzip, chunked" frames as chunked, while
    // "chunked, gzip" is unreadable.
    if (coding) {
        const std::size_t comma = coding->rfind(',');
        const std::string_view last =
            trimmed(comma == std::string_view::npos ? *coding : coding->substr(comma + 1));
        // Both framings at once is the ambiguity servers disagree on.
        return same_name(last, "chunked") && !content_length && !lengths_differ
                   ? Framing::chunked
                   : Framing::unreadable;
    }
    if (lengths_differ) {
        return Framing::unreadable;
    }
    // length is written only when this returns Framing::length.
    if (content_length) {
        length = *content_length;
        return Framing::length;
    }
    return Framing::none;
}

// Reads a chunked body from `at`; the position after it, or nothing when it is incomplete
// or malformed.
std::optional<std::size_t> chunked_body(std::string_view bytes, std::size_t at, std::string& body) {
    // Each round reads one size line, then the chunk data and its CR LF, and appends only the data
    // to body.
    for (;;) {
        const std::size_t line_end = bytes.find("\r\n", at);
        if (line_end == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view size_line = bytes.substr(at, line_end - at);
        // Chunk extensions after ';' are ignored, along with blanks around the size.
        size_line = trimmed(size_line.substr(0, size_line.find(';')));
        const std::optional<std::size_t> size = hexadecimal(size_line);
        if (!size) {
            return std::nullopt;
        }
        at = line_end + 2;
        // A zero size ends the chunks. Trailer lines are skipped, not kept, and the body ends
        // after the empty line.
        if (*size == 0) {
            // Trailer lines up to the empty line.
            for (;;) {
                const std::size_t end = bytes.find("\r\n", at);
                if (end == std::string_view::npos) {
                    return std::nullopt;
                }
                const bool empty = end == at;
                at = end + 2;
                if (empty) {
                    return at;
                }
            }
        }
        // The data must be followed at once by CR LF. A buffer too short and a wrong terminator
        // both return nothing, and split_requests then keeps the bytes as unfinished. For example,
        // "3\r\nabc\r\n0\r\n\r\n" appends "abc" and ends past the final CR LF.
        if (bytes.size() - at < *size + 2 || bytes.substr(at + *size, 2) != "\r\n") {
            return std::nullopt;
        }
        body.append(bytes.substr(at, *size));
        at += *size + 2;
    }
}

}  // namespace

// Requests are cut in order until the first head without its blank line, an unreadable framing, or
// a body not yet complete. Everything from that request on goes to rest.
std::vector<WireRequest> split_requests(std::string_view bytes, std::string* rest) {
    std::vector<WireRequest> requests;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t head_end = bytes.find("\r\n\r\n", at);
        if (head_end == std::string_view::npos) {
            break;
        }
        WireRequest request;
        // The head keeps its last header's CR LF but not the blank line, so head_lines sees every
        // line.
        request.head = std::string(bytes.substr(at, head_end + 2 - at));
        std::size_t next = head_end + 4;
        std::size_t length = 0;
        const Framing framing = framing_of(request.head, length);
        if (framing == Framing::unreadable) {
            break;
        }
        if (framing == Framing::length) {
            // next never passes the end, because the blank line was found, so this subtraction
            // cannot wrap.
            if (bytes.size() - next < length) {
                break;
            }
            request.body = std::string(bytes.substr(next, length));
            next += length;
        } else if (framing == Framing::chunked) {
            const std::optional<std::size_t> end = chunked_body(bytes, next, request.body);
            if (!end) {
                break;
            }
            next = *end;
        }
        requests.push_back(std::move(request));
        at = next;
    }
    if (rest != nullptr) {
        *rest = std::string(bytes.substr(at));
    }
    return requests;
}

// Accepts a head only if it ends in CR LF and its request line is a token method, one space, a
// non-empty target with no space, control byte or DEL, one space, then HTTP/1.1 or HTTP/1.0. Every
// header line must also have a token name before a colon.
bool is_clean_head(std::string_view head) {
    if (!head.ends_with("\r\n")) {
        return false;
    }
    const std::vector<std::string_view> lines = head_lines(head);
    // The ends_with check above guarantees at least one line.
    const std::string_view request_line = lines.front();
    const std::size_t first = request_line.find(' ');
    const std::size_t last = request_line.rfind(' ');
    if (first == std::string_view::npos || first == last) {
        return false;
    }
    // Any doubled space, or a space inside the target, lands in the target and fails the check
    // below.
    const std::string_view target = request_line.substr(first + 1, last - first - 1);
    const std::string_view version = request_line.substr(last + 1);
    const bool target_clean =
        !target.empty() && std::none_of(target.begin(), target.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b <= 0x20 || b == 0x7f;
        });
    if (!is_token(request_line.substr(0, first)) || !target_clean ||
        (version != "HTTP/1.1" && version != "HTTP/1.0")) {
        return false;
    }
    // Header values are checked only for stray CR, LF or NUL; blank lines fail, since they have no
    // colon.
    return std::all_of(lines.begin() + 1, lines.end(), [](std::string_view line) {
        const std::size_t colon = line.find(':');
        return colon != std::string_view::npos && is_token(line.substr(0, colon)) &&
               line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
    });
}

// The moved-from Fd is left at -1, so only one owner ever closes the descriptor.
CaptureServer::Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// The self-move check keeps reset() from closing the descriptor being kept.
CaptureServer::Fd& CaptureServer::Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Calling it twice is harmless: the second call sees -1 and does nothing.
void CaptureServer::Fd::reset() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// A failed socket() leaves -1 in listener_, which the checks below catch along with the other
// steps.
CaptureServer::CaptureServer()
    : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    // The port is left at zero so bind picks a free one, and getsockname reads it back into
    // address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int wake[2] = {-1, -1};
    if (listener_.get() < 0 ||
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 64) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("capture server: listen on 127.0.0.1");
    }
    // pipe2 is the last step that can fail, so a throw never leaves its two descriptors unowned.
    wake_read_ = Fd(wake[0]);
    wake_write_ = Fd(wake[1]);
    port_ = ntohs(address.sin_port);
    // The thread starts last, once every member run() reads is set.
    thread_ = std::thread([this] { run(); });
}

// stopping_ is set under the lock before waking, and run() checks it after locking, so the thread
// returns on its next pass.
CaptureServer::~CaptureServer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
}

// One byte on the pipe makes poll in run() return. A failed write is ignored, because it can only
// fail here when the pipe is already full and readable.
void CaptureServer::wake() {
    const char byte = 0;
    (void)!::write(wake_write_.get(), &byte, 1);
}

std::string CaptureServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> CaptureServer::take() {
    std::unique_lock lock(mutex_);
    // run() copies take_requests_ before a full read pass and publishes it in takes_served_
    // afterwards, so this wait ends only after a pass that began after this request. kLongWait
    // bounds the wait.
    const unsigned long long ticket = ++take_requests_;
    wake();
    if (!drained_.wait_for(lock, kLongWait, [&] { return takes_served_ >= ticket; })) {
        throw std::runtime_error("capture server: its thread did not hand over what it read");
    }
    std::vector<std::string> taken;
    // One string per connection that has sent anything since the last take; connections with
    // nothing new give nothing.
    for (auto& [id, connection] : connections_) {
        if (!connection.received.empty()) {
            taken.push_back(std::exchange(connection.received, std::string()));
        }
    }
    // Closed connections are dropped only here, after their last bytes have been taken.
    std::erase_if(connections_, [](const auto& entry) { return entry.second.socket.get() < 0; });
    return taken;
}

// Accepts until accept4 fails, which on the non-blocking listener normally means none are waiting;
// every failure ends the loop alike. Each connection gets the next id and TCP_NODELAY, so short
// replies go out at once.
void CaptureServer::accept_waiting() {
    for (;;) {
        Fd socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (socket.get() < 0) {
            return;
        }
        const int on = 1;
        ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connections_[next_id_++].socket = std::move(socket);
    }
}

// Reads until the socket would block. received keeps everything for take(); pending keeps
// unfinished requests across calls.
bool CaptureServer::receive(Connection& connection) {
    bool open = true;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(connection.socket.get(), buffer, sizeof buffer, 0);
        if (got <= 0) {
            // A return of 0 means the peer closed, and together with real errors it marks the
            // connection closed; EAGAIN, EWOULDBLOCK and EINTR keep it open.
            open = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
            break;
        }
        connection.received.append(buffer, static_cast<std::size_t>(got));
        connection.pending.append(buffer, static_cast<std::size_t>(got));
    }
    std::string rest;
    const std::vector<WireRequest> requests = split_requests(connection.pending, &rest);
    connection.pending = std::move(rest);
    // One reply per whole request. Once the connection is marked closed, the requests read in that
    // same call get none.
    for (const WireRequest& request : requests) {
        // A HEAD answer announces the body it leaves out.
        const std::string_view answer = request.head.starts_with("HEAD ")
                                            ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n"
                                            : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        // When the send buffer is full, this waits up to a second for room and retries; any other
        // error marks the connection closed.
        for (std::size_t sent = 0; open && sent < answer.size();) {
            const ssize_t n = ::send(connection.socket.get(), answer.data() + sent,
                                     answer.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd writable{connection.socket.get(), POLLOUT, 0};
                ::poll(&writable, 1, 1000);
            } else if (n < 0 && errno != EINTR) {
                open = false;
            }
        }
    }
    return open;
}

// Each pass polls without a timeout, drains the wake pipe and then, under the lock, accepts, reads
// every open connection and serves the takes counted so far.
void CaptureServer::run() {
    for (;;) {
        // fds is rebuilt each pass from the open connections, under the lock because take() can
        // erase entries.
        std::vector<pollfd> fds{{wake_read_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
        {
            const std::lock_guard lock(mutex_);
            for (const auto& [id, connection] : connections_) {
                if (connection.socket.get() >= 0) {
                    fds.push_back({connection.socket.get(), POLLIN, 0});
                }
            }
        }
        // A failed poll, for example one interrupted by a signal, just starts the pass over.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        char bytes[64];
        // Draining the wake pipe lets the next poll block until something new arrives.
        while (::read(wake_read_.get(), bytes, sizeof bytes) > 0) {
        }
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        // A take counts once everything sent before it has been read: every connection is
        // read until it has nothing more, whichever poll woke.
        const unsigned long long ticket = take_requests_;
        accept_waiting();
        for (auto& [id, connection] : connections_) {
            if (connection.socket.get() >= 0 && !receive(connection)) {
                connection.socket.reset();
            }
        }
        takes_served_ = ticket;
        drained_.notify_all();
    }
}

}  // namespace test_support
