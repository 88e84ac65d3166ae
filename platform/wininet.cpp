/*
 * Routes every WinINet call through one table of std::function entry points. bound() builds a
 * read-only table from curl_wininet_functions() on its first call. active() holds a second,
 * writable copy made from it. Each wrapper below calls whatever active() holds at that moment.
 * replace_wininet() overwrites the writable copy, and the replacement stays in force for every
 * later call until restore_wininet() copies the bound table back. The two send wrappers clamp the
 * lengths they pass to the sizes of the containers given.
 */
#include "platform/wininet.h"

#include <algorithm>
#include <utility>

#include "platform/curl_wininet.h"

namespace platform {

namespace {

// The library's own entry points, bound once at the first call.
const WinInetFunctions& bound() {
    // A function-local static, so curl_wininet_functions() runs only on the first call of bound()
    // and every later call returns that same table.
    static const WinInetFunctions functions = curl_wininet_functions();
    return functions;
}

WinInetFunctions& active() {
    // A separate copy from the bound table, so replace_wininet() can overwrite it while
    // restore_wininet() still has the original to copy back.
    static WinInetFunctions functions = bound();
    return functions;
}

// The smaller of the stated length and the container size: a stated length of 100 for a 40-byte
// text gives 40. The result never exceeds `length`, so it fits 32 bits.
std::uint32_t clamp_length(std::uint32_t length, std::size_t size) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(length, size));
}

}  // namespace

const WinInetFunctions& wininet() {
    return active();
}

void replace_wininet(WinInetFunctions functions) {
    // Replaces the whole table, not single entries; every wrapper reads active() at call time, so
    // the new table applies from the next call on.
    active() = std::move(functions);
}

void restore_wininet() {
    active() = bound();
}

HINTERNET InternetOpenA(const char* agent, std::uint32_t access_type, const char* proxy,
                        const char* proxy_bypass, std::uint32_t flags) {
    return wininet().InternetOpenA(agent, access_type, proxy, proxy_bypass, flags);
}

HINTERNET InternetConnectA(HINTERNET internet, const char* server, int port, const char* user,
                           const char* password, std::uint32_t service, std::uint32_t flags,
                           std::uintptr_t context) {
    return wininet().InternetConnectA(internet, server, port, user, password, service, flags,
                                      context);
}

HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* object,
                           const char* version, const char* referrer, const char** accept_types,
                           std::uint32_t flags, std::uintptr_t context) {
    return wininet().HttpOpenRequestA(connection, verb, object, version, referrer, accept_types,
                                      flags, context);
}

// A length beyond the text or buffer is cut to it, so nothing past the end is read.
bool HttpSendRequestA(HINTERNET request, const Text& headers, std::uint32_t headers_length,
                      const Text& body, std::uint32_t body_length) {
    return wininet().HttpSendRequestA(request, headers.c_str(),
                                      clamp_length(headers_length, headers.size()), body.c_str(),
                                      clamp_length(body_length, body.size()));
}

bool HttpSendRequestA(HINTERNET request, const Text& headers, std::uint32_t headers_length,
                      const ByteBuffer& body, std::uint32_t body_length) {
    // An empty ByteBuffer passes null rather than the data() of an empty vector, and its length
    // clamps to 0.
    return wininet().HttpSendRequestA(
        request, headers.c_str(), clamp_length(headers_length, headers.size()),
        body.empty() ? nullptr : body.data(), clamp_length(body_length, body.size()));
}

bool InternetReadFile(HINTERNET request, void* buffer, std::uint32_t to_read, std::uint32_t* read) {
    return wininet().InternetReadFile(request, buffer, to_read, read);
}

bool HttpQueryInfoA(HINTERNET request, std::uint32_t info_level, void* buffer,
                    std::uint32_t* buffer_length, std::uint32_t* index) {
    return wininet().HttpQueryInfoA(request, info_level, buffer, buffer_length, index);
}

bool InternetCloseHandle(HINTERNET handle) {
    return wininet().InternetCloseHandle(handle);
}

// The result of the close is not looked at, so the deleter has nothing to report.
void InternetHandleCloser::operator()(HINTERNET handle) const noexcept {
    InternetCloseHandle(handle);
}

}  // namespace platform
