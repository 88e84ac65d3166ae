// Classifies the UTF-8 sequence at a position, for deciding what a refused sequence covers.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

struct Utf8Sequence {
    bool valid;           // a complete, well-formed sequence (no overlong form, no surrogate)
    std::size_t length;   // valid: its length; invalid: the maximal invalid prefix, at least 1
    char32_t code_point;  // valid only
};

// The sequence starting at `pos` (< text.size()). An invalid one covers the longest prefix
// that could still have begun a well-formed sequence, so that one replacement stands for
// it (Unicode's "maximal subpart" practice).
Utf8Sequence utf8_sequence_at(std::string_view text, std::size_t pos);

}  // namespace platform
