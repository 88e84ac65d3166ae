/*
 * Counts unpaired CoInitialize calls per thread; only the first returns 0, and uninitialising
 * stops at zero.
 */
#include "platform/com_init.h"

namespace platform {
namespace {

thread_local int init_depth = 0;

}  // namespace

long CoInitialize(void*) {
    return init_depth++ == 0 ? 0 : 1;
}

void CoUninitialize() {
    if (init_depth > 0) {
        --init_depth;
    }
}

int com_init_depth() {
    return init_depth;
}

}  // namespace platform
