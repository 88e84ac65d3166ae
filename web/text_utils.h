// Text and list helpers: the character rule, markers, sorting and de-duplication.
//
// The character rule (the one definition of a character in the program): reading a
// text of n bytes from byte i,
//   - the last byte is always a character of one byte;
//   - a byte of 0x81..0xFF forms one character with the byte after it, whatever it is;
//   - CR followed by LF is one character;
//   - every other byte (0x80 included) is a character of one byte.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace web {

using platform::Text;
using platform::TextList;
using IntList = std::vector<std::int32_t>;

// An empty marker is never found: text_between, text_left_of and text_after_last give the
// empty text for one, and extract_all_between extracts nothing.

// Empties `characters`, fills it with the characters of `text` in order, returns their number.
int split_characters(const Text& text, TextList& characters);
int char_count(std::string_view text);

// The text between the first `left` at or after `start` and the first `right` after it;
// empty when either is missing. "#引号" in either marker stands for a double quote.
Text text_between(const Text& text, const Text& left, const Text& right, int start = 1,
                  bool ignore_case = false);

// The bytes before the first `marker` found at or after `start` (counted from byte 1).
Text text_left_of(const Text& text, const Text& marker, int start = 1, bool ignore_case = false);

// Everything after the last `marker` that lies within the first start - 1 bytes.
Text text_after_last(const Text& text, const Text& marker);
Text text_after_last(const Text& text, const Text& marker, int start, bool ignore_case = false);

struct ExtractOptions {
    bool ignore_case = false;
    int max_length = 0;  // bytes; 0 = no limit, else only items shorter than this
    Text prefix;
    Text suffix;
    bool keep_left_marker = false;
    bool keep_right_marker = false;
    int start = 1;
};

// Every piece between `left` and the next `right`; the next search for `left` begins
// right after the `left` just used, so items may overlap. Calls platform::do_events()
// three times after each piece. Returns the number of items.
int extract_all_between(const Text& text, const Text& left, const Text& right, TextList& items,
                        const ExtractOptions& options = {});

// Stable ascending sort by byte length.
void sort_by_byte_length(TextList& list);

// Keeps the first occurrence of every item, in order; returns the number left.
// With neither list given, returns 0.
int dedupe_array(TextList* texts, IntList* ints = nullptr);
int dedupe_array(TextList& texts);

// 1-based index of the first equal item, or -1.
int find_in_text_array(const TextList& list, const Text& text);
int find_in_int_array(const IntList& list, std::int32_t value);

}  // namespace web
