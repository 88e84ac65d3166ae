// The red-word filter: the last stage of every search source. It turns the phrases a
// result page highlights into the segment's red words.
#pragma once

#include <deque>
#include <string_view>
#include <unordered_set>
#include <vector>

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

// The same filter fed one candidate at a time. A candidate that fails the threshold or
// repeats an earlier one leaves nothing behind, so a source can feed the phrases of a
// large answer as views into it without making a string of each.
class PhraseFilter {
  public:
    // `read_threshold` must outlive the filter.
    explicit PhraseFilter(const ThresholdReader& read_threshold);

    // Reads the threshold and keeps `phrase` when it passes and is new. Only the view is
    // kept: its bytes must stay in place until finish().
    void add(std::string_view phrase);
    // As add(), for a phrase whose bytes will not stay: a kept one is copied.
    void add_copy(std::string_view phrase);

    // Appends the words of the kept phrases to `red_words`, as filter_red_words does.
    void finish(const Text& segment, TextList& red_words);

  private:
    bool passes(std::string_view phrase) const;

    const ThresholdReader& read_threshold_;
    std::vector<std::string_view> kept_;  // in page order, each once
    std::unordered_set<std::string_view> seen_;
    std::deque<Text> copies_;  // a deque, so views into earlier copies stay valid
};

}  // namespace checker
