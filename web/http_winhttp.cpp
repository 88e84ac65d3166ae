/*
 * Sends one HTTP request through a COM request object and fills the out fields of RequestOptions
 * from the response. ObjectCalls wraps the object so that a missing object turns each call into a
 * no-op, letting one straight sequence run: timeouts, proxy, open, headers, proxy credentials,
 * send, then body, headers and status. COM is initialised at entry and uninitialised on both
 * return paths.
 */
#include "web/http_winhttp.h"

#include <string.h>  // explicit_bzero

#include <climits>
#include <cmath>

#include "platform/text_ops.h"
#include "platform/winhttp_request.h"
#include "web/encodings.h"
#include "web/header_cookie.h"
#include "web/http_headers.h"

namespace web {
namespace {

constexpr int kDefaultTimeoutMs = 15000;
constexpr int kProxySettingNamed = 2;

// Calls on the object; with no object every call fails silently and reads give the
// empty result of their type.
class ObjectCalls {
  public:
    explicit ObjectCalls(platform::RequestObject object) : object_(std::move(object)) {}

    void set_timeouts(int ms) {
        if (object_) {
            object_->SetTimeouts(ms, ms, ms, ms);
        }
    }
    void set_proxy(const Text& proxy) {
        if (object_) {
            object_->SetProxy(kProxySettingNamed, proxy);
        }
    }
    void open(const Text& method, const Text& url) {
        if (object_) {
            object_->Open(method, url, false);
        }
    }
    void redirects_off() {
        if (object_) {
            object_->Option(platform::kWinHttpOptionEnableRedirects, 0);
        }
    }
    void set_header(const Text& name, const Text& value) {
        if (object_) {
            object_->SetRequestHeader(name, value);
        }
    }
    template <typename Body>
    void send(const Body& body) {
        if (object_) {
            object_->Send(body);
        }
    }
    // `take`: the object is ours and goes after this call, so its body may be handed over
    // instead of copied.
    ByteBuffer body(bool take) {
        if (!object_) {
            return {};
        }
        // An object the caller supplied stays with the caller, so its body is copied; an absent
        // body reads as empty.
        std::optional<ByteBuffer> body =
            take ? object_->TakeResponseBody() : object_->ResponseBody();
        return body ? std::move(*body) : ByteBuffer();
    }
    Text headers() { return object_ ? object_->GetallResponseHeaders() : Text(); }
    int status() {
        const double value = object_ ? object_->Status() : 0;
        // Truncated toward zero; what does not fit an int counts as no status.
        if (!std::isfinite(value) || value <= INT_MIN || value >= INT_MAX) {
            return 0;
        }
        return static_cast<int>(value);
    }
    void release() { object_.reset(); }

  private:
    platform::RequestObject object_;
};

// For example 30 gives 30000 ms, while 0, the field's default, falls back to 15000 ms.
int timeout_ms(int timeout_seconds) {
    if (timeout_seconds < 1) {
        return kDefaultTimeoutMs;
    }
    // Above 2147483 s the milliseconds would overflow: the longest bound stands in.
    return timeout_seconds > INT_MAX / 1000 ? INT_MAX : timeout_seconds * 1000;
}

// The bytes are zeroed before clear, because clear only resets the length and would leave the
// secret in the string's storage.
void wipe(Text& secret) {
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace

void com_init() {
    platform::CoInitialize(nullptr);
}

void com_uninit() {
    platform::CoUninitialize();
}

ByteBuffer http_request_winhttp(const Text& url, RequestOptions& options) {
    const bool auto_merge = options.auto_merge_cookies.value_or(true);
    com_init();
    const int method = normalise_method(options.method);

    platform::RequestObject object;
    if (options.request_object) {
        object = *options.request_object;  // may hold nothing: every call then fails
    } else {
        // A failed creation leaves nothing to release, so only the COM initialisation is undone.
        object = platform::object_create(platform::kWinHttpProgId);
        if (!object) {
            com_uninit();
            return {};
        }
    }
    ObjectCalls calls(std::move(object));

    if (options.timeout != -1) {
        calls.set_timeouts(timeout_ms(options.timeout));
    }

    // An explicit false stays false; only an absent setting turns on, and only when both a proxy
    // and a proxy user are given.
    std::optional<bool> proxy_auth = options.proxy_auth;
    if (!options.proxy.empty()) {
        calls.set_proxy(options.proxy);
        if (!options.proxy_user.empty() && !proxy_auth) {
            proxy_auth = true;
        }
    }

    calls.open(method_text(method), url);
    if (options.no_redirect) {
        calls.redirects_off();
    }

    // The defaults are written into options.extra_headers itself, so the caller receives the
    // header text that was sent; the Cookie header is set before the other lines, even when the
    // cookie text is empty.
    add_default_headers(options.extra_headers, url, method, true);
    if (options.cookies) {
        calls.set_header("Cookie", *options.cookies);
    }
    for (const Text& line : platform::split_text(options.extra_headers, "\r\n")) {
        if (!line.empty()) {
            calls.set_header(header_name(line), header_value(line));
        }
    }

    if (proxy_auth.value_or(false)) {
        Text credentials = options.proxy_user + ":" + options.proxy_password;
        ByteBuffer credential_bytes = platform::to_byte_buffer(credentials);
        Text value = "Basic " + base64_encode(credential_bytes);
        calls.set_header("Proxy-Authorization", value);
        // The password is not to outlive the call in our own memory.
        wipe(credentials);
        wipe(value);
        explicit_bzero(credential_bytes.data(), credential_bytes.size());
    }

    // Bytes win over text: body_text, possibly empty, is sent only when body_bytes is empty.
    if (!options.body_bytes.empty()) {
        calls.send(options.body_bytes);
    } else {
        calls.send(options.body_text);
    }

    ByteBuffer body = calls.body(!options.request_object.has_value());
    options.response_headers = calls.headers();
    options.status = calls.status();
    // A status of 0, including one that did not fit an int, counts as no response.
    options.complete = options.status != 0;
    options.returned_cookies = extract_returned_cookies(options.response_headers);
    if (auto_merge && options.cookies) {
        // The merged cookies replace both *options.cookies and returned_cookies, so a caller gets
        // the union, with the response's values winning and deleted entries dropped.
        Text fresh = options.returned_cookies;
        options.returned_cookies = merge_cookies(*options.cookies, fresh);
    }

    // The object is released while COM is still initialised.
    calls.release();
    com_uninit();
    return body;
}

ByteBuffer http_request_winhttp(const Text& url) {
    RequestOptions options;
    return http_request_winhttp(url, options);
}

}  // namespace web
