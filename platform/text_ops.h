// Text operations of the runtime, on code-page-936 texts.
//
// These step through a text by characters where a byte of 0x80 or above is always
// taken together with the byte after it (unlike the character rule of web/text_utils.h,
// where only 0x81..0xFF lead a pair). A match is found only where such a character
// begins. Positions are 1-based byte positions; -1 means not found. A search takes its
// start position as a character start, and a scan that goes on after a match (replace,
// split) starts afresh at the byte after it.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/types.h"

namespace platform {

// First occurrence of `sought` beginning at or after `start`, or -1. A start below 1
// counts as 1; a start beyond the end finds nothing. An empty `sought` gives 1 when
// the searched part is not empty, else -1. Searches (backward ones too) reach only
// occurrences within the first INT_MAX - 1 bytes, where positions stay ints.
int find_text(const Text& text, const Text& sought, int start = 1, bool ignore_case = false);

// Last occurrence of `sought` lying wholly within the first start - 1 bytes, or -1.
// A start of 1 or less finds nothing. Without `start`, the whole text is searched.
// An empty `sought` finds nothing.
int find_text_backward(const Text& text, const Text& sought, int start, bool ignore_case = false);
int find_text_backward(const Text& text, const Text& sought);

// Occurrences of `sought` at or after `start` replaced left to right, without overlap,
// at most `count` times (negative: all; 0: none). Bytes before `start` are copied.
// Note the default: ASCII letters match without regard to case unless
// `case_sensitive` is true.
Text replace_substring(const Text& text, const Text& sought, const Text& replacement = Text(),
                       int start = 1, int count = -1, bool case_sensitive = false);

// Pieces between occurrences of `delimiter` (matched at character starts). An empty
// piece between two delimiters or before a leading one is an item; the empty rest
// after a final delimiter is not. Empty text: empty list. Empty delimiter: the whole
// text as one item.
TextList split_text(const Text& text, const Text& delimiter = ",");

// The items split_text gives, in order, as views into `text`: nothing is copied, so a
// caller can drop most of a large text's items without paying for them.
void for_each_split(std::string_view text, std::string_view delimiter,
                    const std::function<void(std::string_view)>& visit);

Text text_left(const Text& text, int n);
Text text_right(const Text& text, int n);
Text text_middle(const Text& text, int start, int n);
int text_length(const Text& text);

// ASCII A-Z to a-z; a byte of 0x80 or above is copied with the byte after it.
Text to_lower(const Text& text);

// Without leading and trailing ASCII spaces and full-width spaces (A1 A1).
Text trim_both(const Text& text);

// Full-width ASCII forms and the full-width space made half-width, leading white space
// skipped, then an optional sign and decimal digits. No leading number gives 0.
// Saturates at the 32-bit limits.
std::int32_t to_int(const Text& text);

Text to_text(long long value);
Text to_text(int value);
Text to_text(double value);             // printf "%.13g"
Text to_text(const ByteBuffer& bytes);  // bytes up to the first zero byte

ByteBuffer to_byte_buffer(const Text& text);
int byte_buffer_length(const ByteBuffer& buffer);
ByteBuffer zero_byte_buffer(int n);
// The first min(n, length) bytes; empty when n is 0 or less.
ByteBuffer byte_buffer_left(const ByteBuffer& buffer, int n);
// A text of n spaces; empty when n is below 1.
Text blank_text(int n);

}  // namespace platform
