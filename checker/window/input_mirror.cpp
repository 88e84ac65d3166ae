/*
 * Holds the window's inputs where the worker can read them. The segment length is an atomic
 * number, the threshold text sits under a mutex, and each check box's tick is an atomic in a map
 * filled before any check starts.
 */
#include "checker/window/input_mirror.h"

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
    std::lock_guard lock(mutex_);
    return threshold_;
}

void InputMirror::add_check_box(const std::string& name, bool ticked) {
    // try_emplace keeps the first registration, so a second box with the same object name changes
    // nothing.
    ticks_.try_emplace(name, ticked);
}

void InputMirror::set_ticked(const std::string& name, bool ticked) {
    if (const auto found = ticks_.find(name); found != ticks_.end()) {
        found->second.store(ticked);
    }
}

std::optional<bool> InputMirror::ticked(const std::string& name) const {
    if (const auto found = ticks_.find(name); found != ticks_.end()) {
        return found->second.load();
    }
    return std::nullopt;
}

}  // namespace checker
