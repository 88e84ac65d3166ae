// What the check needs of the window, and nothing more.
//
// The window's implementation runs every operation on the window's thread, in the order
// of the calls. Once the window is going away the operations return at once with no
// result (nothing, or false), and the check then ends without touching anything else.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "checker/check/char_format.h"
#include "platform/types.h"

namespace checker {

using platform::Text;
using platform::TextList;

// What one segment's row shows after the sources have been asked.
struct SegmentResult {
    // Column 2; nothing for a segment that no ticked source could be asked about, which
    // then leaves columns 2 and 3 empty.
    std::optional<int> red_count;
    Text red_words;  // column 3: the words joined with "|"
    Text address;    // column 4: the result page where a red word was found, or empty
};

// How long the stages of the last check took, for the benchmark.
struct CheckTimings {
    std::chrono::steady_clock::duration cut{};
    std::chrono::steady_clock::duration mark{};
    std::chrono::steady_clock::duration total{};
    std::size_t segments = 0;
};

class CheckControls {
  public:
    virtual ~CheckControls() = default;

    // Plain format for the whole article, 按钮5 then 按钮3 disabled, the grid emptied
    // down to its header row.
    virtual bool begin_check() = 0;
    // The content of txtDataZ (CR LF line breaks).
    virtual std::optional<Text> read_article() = 0;
    // The segment-length box 编辑框3 as a whole number, as it stands now.
    virtual std::int32_t read_segment_length() = 0;
    // The red-word threshold box 编辑框4's raw content, as it stands now.
    virtual Text read_threshold() = 0;
    // Whether the check box with this object name is ticked, as it stands now.
    virtual std::optional<bool> is_ticked(const std::string& check_box) = 0;
    // Appends row `row` with its number and the segment's text.
    virtual bool add_segment_row(int row, const Text& segment) = 0;
    virtual bool fill_segment_row(int row, const SegmentResult& result) = 0;
    virtual bool write_char_count(const Text& count) = 0;
    // Empty text empties 编辑框2.
    virtual bool write_originality(const Text& figure) = 0;
    // Marks the first occurrence of words[from], words[from + 1], ... in `format`, as many as fit
    // into one short turn of the window, and returns the index of the first word it did not get to.
    // A marking starts at 0 and goes on with the same words; the window may find all their
    // occurrences at the start and keep them for the later turns.
    virtual std::optional<std::size_t> mark_red_words(const TextList& words, std::size_t from,
                                                      const CharFormat& format) = 0;
    // 按钮3 then 按钮5 enabled again; the check is over.
    virtual void end_check(const CheckTimings& timings) = 0;
};

}  // namespace checker
