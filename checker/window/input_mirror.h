// Copies of the inputs that the check reads very often: the segment length for every
// character, the threshold for every candidate phrase, the source ticks six times per
// segment. The window updates them on every edit, on its own thread, so each read from
// the worker gives the control's content of that moment without a round trip to the
// window.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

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

    // Registers a check box by object name; only before a check can run.
    void add_check_box(const std::string& name, bool ticked);
    void set_ticked(const std::string& name, bool ticked);
    // Nothing for a name that was never registered.
    std::optional<bool> ticked(const std::string& name) const;

  private:
    // Its shape is fixed before any worker reads it; only the values change.
    std::map<std::string, std::atomic<bool>> ticks_;
    std::atomic<std::int32_t> segment_length_{0};
    mutable std::mutex mutex_;
    Text threshold_;
};

}  // namespace checker
