// Per-thread COM initialisation. COM needs no real set-up here (the request object is
// plain C++); the count per thread keeps the pairing rules observable.
#pragma once

namespace platform {

// CoInitialize returns 0 (S_OK) the first time on a thread and 1 (S_FALSE) when already
// initialised; each must be paired with CoUninitialize.
long CoInitialize(void* reserved);
void CoUninitialize();
// How many CoInitialize calls on this thread are not yet paired (for tests).
int com_init_depth();

}  // namespace platform
