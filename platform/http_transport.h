// Process-wide settings and controls of the HTTP transport under the request object
// and WinINet (libcurl).
#pragma once

#include "platform/types.h"

namespace platform {

// Initialises the transport once; call before starting any thread (idempotent).
void http_global_init();

// The CA bundle used to verify HTTPS servers; empty uses the system's store.
void set_ca_bundle(const Text& path);
Text ca_bundle();

// Ends every transfer under way at once (and every later one fails at once) until
// resume_transfers(). The window calls it when it closes.
void abort_all_transfers();
void resume_transfers();
bool transfers_aborted();

}  // namespace platform
