// WinINet: the entry points the program calls, in place of "wininet.dll".
//
// The entry points form one table, bound at the first call for the life of the process
// (the libcurl implementation of platform/curl_wininet.h). A test may replace the table
// as a whole to watch the calls a function makes, and must restore it afterwards; neither
// may happen while a request is under way.
//
// Handles are opaque: null means failure. Every call is synchronous.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/types.h"

namespace platform {

struct InternetHandleTag;
using HINTERNET = InternetHandleTag*;

inline constexpr std::uint32_t INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr std::uint32_t INTERNET_OPEN_TYPE_PROXY = 3;
inline constexpr std::uint32_t INTERNET_SERVICE_HTTP = 3;

// Request flags of HttpOpenRequestA.
inline constexpr std::uint32_t INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr std::uint32_t INTERNET_FLAG_NEED_FILE = 0x10;
inline constexpr std::uint32_t INTERNET_FLAG_NO_COOKIES = 0x80000;
inline constexpr std::uint32_t INTERNET_FLAG_NO_AUTO_REDIRECT = 0x200000;
inline constexpr std::uint32_t INTERNET_FLAG_SECURE = 0x800000;
inline constexpr std::uint32_t INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS = 0x4000;

// HttpQueryInfoA: the status line and the header lines of the final response, CR LF
// between them, then a NUL.
inline constexpr std::uint32_t HTTP_QUERY_RAW_HEADERS_CRLF = 22;

struct WinInetFunctions {
    // agent; access type; proxy list ("host:port" for every scheme, "http=host:port"
    // for one; entries separated by blanks or ";"); bypass list; flags.
    std::function<HINTERNET(const char* agent, std::uint32_t access_type, const char* proxy,
                            const char* proxy_bypass, std::uint32_t flags)>
        InternetOpenA;
    std::function<HINTERNET(HINTERNET internet, const char* server, int port, const char* user,
                            const char* password, std::uint32_t service, std::uint32_t flags,
                            std::uintptr_t context)>
        InternetConnectA;
    // accept_types is a null-terminated list of texts, or null.
    std::function<HINTERNET(HINTERNET connection, const char* verb, const char* object,
                            const char* version, const char* referrer, const char** accept_types,
                            std::uint32_t flags, std::uintptr_t context)>
        HttpOpenRequestA;
    // headers: CR LF separated lines, `headers_length` bytes; body: `body_length` bytes.
    std::function<bool(HINTERNET request, const char* headers, std::uint32_t headers_length,
                       const void* body, std::uint32_t body_length)>
        HttpSendRequestA;
    // Copies up to `to_read` bytes of the body; *read is 0 at the end and on failure.
    std::function<bool(HINTERNET request, void* buffer, std::uint32_t to_read, std::uint32_t* read)>
        InternetReadFile;
    // On success *buffer_length is the length without the NUL; when the answer does not
    // fit, the call fails and *buffer_length is the size needed, NUL included.
    std::function<bool(HINTERNET request, std::uint32_t info_level, void* buffer,
                       std::uint32_t* buffer_length, std::uint32_t* index)>
        HttpQueryInfoA;
    std::function<bool(HINTERNET handle)> InternetCloseHandle;
};

// The table in use.
const WinInetFunctions& wininet();
// Test seam: replaces the whole table until restore_wininet().
void replace_wininet(WinInetFunctions functions);
void restore_wininet();

// Calls through the table.
HINTERNET InternetOpenA(const char* agent, std::uint32_t access_type, const char* proxy,
                        const char* proxy_bypass, std::uint32_t flags);
HINTERNET InternetConnectA(HINTERNET internet, const char* server, int port, const char* user,
                           const char* password, std::uint32_t service, std::uint32_t flags,
                           std::uintptr_t context);
HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* object,
                           const char* version, const char* referrer, const char** accept_types,
                           std::uint32_t flags, std::uintptr_t context);
// The two declarations of the send, with a text body and with a byte body (null when it
// is empty); both reach the same entry point.
bool HttpSendRequestA(HINTERNET request, const Text& headers, std::uint32_t headers_length,
                      const Text& body, std::uint32_t body_length);
bool HttpSendRequestA(HINTERNET request, const Text& headers, std::uint32_t headers_length,
                      const ByteBuffer& body, std::uint32_t body_length);
bool InternetReadFile(HINTERNET request, void* buffer, std::uint32_t to_read, std::uint32_t* read);
bool HttpQueryInfoA(HINTERNET request, std::uint32_t info_level, void* buffer,
                    std::uint32_t* buffer_length, std::uint32_t* index);
bool InternetCloseHandle(HINTERNET handle);

// Closes its handle through InternetCloseHandle when it goes.
struct InternetHandleCloser {
    void operator()(HINTERNET handle) const noexcept;
};
using InternetHandle = std::unique_ptr<InternetHandleTag, InternetHandleCloser>;

}  // namespace platform
