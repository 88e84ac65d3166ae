#include "checker/check/char_format.h"

namespace checker {

namespace {

// "宋体" in code page 936.
const Text kSongTi = "\xCB\xCE\xCC\xE5";

}  // namespace

CharFormat plain_char_format() {
    return {kSongTi, 9, 0, 0, kWhite};
}

CharFormat red_word_char_format() {
    return {kSongTi, 10, 0, 0, kRed};
}

}  // namespace checker
