// Process-wide settings and controls of the HTTP transport under the request object
// and WinINet (libcurl).
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace platform {

// Initialises the transport once; call before starting any thread (idempotent).
void http_global_init();

// The CA bundle used to verify HTTPS servers; empty uses the system's store.
void set_ca_bundle(const Text& path);
Text ca_bundle();

// The longest response body either road accepts. A longer one fails the request, and
// reading stops as soon as it passes the cap, so a server cannot make memory grow past a
// small multiple of this. A power of two, so a growing body reaches it in whole steps.
inline constexpr std::size_t kMaxResponseBody = std::size_t{32} << 20;

// Ends every transfer under way at once (and every later one fails at once) until
// resume_transfers(). The window calls it when it closes.
void abort_all_transfers();
void resume_transfers();
bool transfers_aborted();

// For the transport: while it lives, abort_all_transfers() wakes the libcurl multi handle
// `multi` (a CURLM*) that runs a transfer, so a wait on a silent server ends at once.
class AbortWatch {
  public:
    explicit AbortWatch(void* multi);
    ~AbortWatch();
    AbortWatch(const AbortWatch&) = delete;
    AbortWatch& operator=(const AbortWatch&) = delete;

  private:
    void* multi_;
};

}  // namespace platform
