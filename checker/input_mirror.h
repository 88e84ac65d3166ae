// Copies of the two number boxes that the check reads very often (the segment length
// for every character, the threshold for every candidate phrase). The window updates
// them on every edit, on its own thread, so each read from the worker gives the box's
// content of that moment without a round trip to the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/types.h"

namespace checker {

using platform::Text;

class InputMirror {
  public:
    void set_segment_length_box(const Text& content);
    void set_threshold_box(const Text& content);

    // The segment-length box read as a whole number (to_int).
    std::int32_t segment_length() const { return segment_length_.load(std::memory_order_relaxed); }
    // The threshold box's raw content.
    Text threshold_box() const;

  private:
    std::atomic<std::int32_t> segment_length_{0};
    mutable std::mutex mutex_;
    Text threshold_;
};

}  // namespace checker
