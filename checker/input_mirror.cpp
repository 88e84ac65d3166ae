/*
 * Keeps the window's latest number-box entries for the worker: the segment length as an atomic
 * whole number, and the threshold text under a mutex.
 */
#include "checker/input_mirror.h"

#include "platform/text_ops.h"

namespace checker {

void InputMirror::set_segment_length_box(const Text& content) {
    segment_length_.store(platform::to_int(content), std::memory_order_relaxed);
}

void InputMirror::set_threshold_box(const Text& content) {
    std::lock_guard lock(mutex_);
    threshold_ = content;
}

Text InputMirror::threshold_box() const {
    // The copy is made while the lock is held, so a reader never sees a text that
    // set_threshold_box is still writing.
    std::lock_guard lock(mutex_);
    return threshold_;
}

}  // namespace checker
