// The character format the program applies to a selection of the article box.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace checker {

using platform::Colour;
using platform::Text;

// The system's text colour instead of a fixed one.
inline constexpr Colour kAutomaticColour = 0xFF000000;
inline constexpr Colour kBlack = 0x000000;
inline constexpr Colour kRed = 0x0000FF;
inline constexpr Colour kPurple = 0x800080;
inline constexpr Colour kWhite = 0xFFFFFF;

enum CharEffect : std::uint32_t {
    kBold = 1,
    kItalic = 2,
    kUnderline = 4,
    kStrikeOut = 8,
    kProtected = 16,
};

struct CharFormat {
    Text face;                         // code page 936
    std::int32_t size = 0;             // points
    std::int32_t offset = 0;           // points above the base line
    std::uint32_t effects = 0;         // CharEffect bits; a clear bit switches the effect off
    Colour colour = kAutomaticColour;  // 0x00BBGGRR or kAutomaticColour
};

// {"宋体", 9, 0, 0, white}: the article's plain look.
CharFormat plain_char_format();
// {"宋体", 10, 0, 0, red}: a marked red word.
CharFormat red_word_char_format();

}  // namespace checker
