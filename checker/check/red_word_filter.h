// The red-word filter: the last stage of every search source. It turns the phrases a
// result page highlights into the segment's red words.
#pragma once

#include "checker/check/search_sources.h"

namespace checker {

// Keeps the candidates whose character count is strictly above the threshold (read
// anew for every candidate), orders them by byte length (ties in page order), drops
// repeats, makes the ASCII ",", "." and "?" full-width, drops one trailing full-width
// mark, and appends each resulting word that is not empty and occurs in `segment`
// (at a character boundary, exact case) to `red_words`. Words already in `red_words`
// are not looked at.
void filter_red_words(const TextList& candidates, const Text& segment,
                      const ThresholdReader& read_threshold, TextList& red_words);

}  // namespace checker
