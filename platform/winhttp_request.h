// The HTTP request object (in place of the COM class "WinHttp.WinHttpRequest.5.1"),
// with the members the program calls; the per-thread COM bookkeeping comes with it.
//
// Calls never throw and show nothing: a failed call leaves the empty result of its type
// (no bytes, the empty text, 0) and the caller goes on with its next step.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/com_init.h"
#include "platform/types.h"

namespace platform {

inline constexpr const char* kWinHttpProgId = "WinHttp.WinHttpRequest.5.1";

// Index of the Option property that switches redirects (value 0: off).
inline constexpr int kWinHttpOptionEnableRedirects = 6;

class WinHttpRequest {
  public:
    virtual ~WinHttpRequest() = default;

    // Resolve, connect, send and receive time-outs in milliseconds (0: none; -1 keep).
    virtual void SetTimeouts(int resolve_ms, int connect_ms, int send_ms, int receive_ms) = 0;
    // setting 2: named proxy `server` ("host:port", optionally "http://host:port").
    virtual void SetProxy(int setting, const Text& server) = 0;
    // `url` is code-page-936 text; `async` must be false.
    virtual void Open(const Text& method, const Text& url, bool async) = 0;
    // Writes the indexed Option property.
    virtual void Option(int index, int value) = 0;
    virtual void SetRequestHeader(const Text& name, const Text& value) = 0;
    // Sends with a text body (code page 936 bytes) or a byte-array body; returns when the
    // response has been received or the request failed.
    virtual void Send(const Text& body) = 0;
    virtual void Send(const ByteBuffer& body) = 0;
    // The body as a byte array; nullopt when there is none (the Variant is empty).
    virtual std::optional<ByteBuffer> ResponseBody() = 0;
    // As ResponseBody(), for a caller that reads the body once and releases the object:
    // an object may hand its own buffer over instead of a copy, leaving its body empty.
    virtual std::optional<ByteBuffer> TakeResponseBody() { return ResponseBody(); }
    // The final response's header lines, "Name: value", CR LF separated, no status line.
    virtual Text GetallResponseHeaders() = 0;
    // The status code; 0 without a response.
    virtual double Status() = 0;
};

// A reference to a request object; empty when it holds no object.
using RequestObject = std::shared_ptr<WinHttpRequest>;

// Creates the object named by `prog_id`; null for any other ProgID or on failure.
RequestObject object_create(const Text& prog_id);

// Test seam: replaces how objects are created. An empty function restores the real one.
using RequestObjectFactory = std::function<RequestObject(const Text& prog_id)>;
void set_request_object_factory(RequestObjectFactory factory);

}  // namespace platform
