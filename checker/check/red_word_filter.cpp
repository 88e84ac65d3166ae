#include "checker/check/red_word_filter.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/text_ops.h"
#include "web/text_utils.h"

namespace checker {

namespace {

// Code-page-936 full-width marks.
constexpr std::string_view kFullComma = "\xA3\xAC";     // ，
constexpr std::string_view kFullStop = "\xA1\xA3";      // 。
constexpr std::string_view kFullQuestion = "\xA3\xBF";  // ？

int read_threshold_now(const ThresholdReader& read_threshold) {
    // No reader behaves like an empty box.
    return read_threshold ? platform::to_int(read_threshold()) : 0;
}

Text make_word(const Text& phrase) {
    Text word = platform::replace_substring(phrase, ",", Text(kFullComma), 1, -1, true);
    word = platform::replace_substring(word, ".", Text(kFullStop), 1, -1, true);
    word = platform::replace_substring(word, "?", Text(kFullQuestion), 1, -1, true);
    // At most one trailing mark goes: "，，" keeps the first.
    for (const std::string_view mark : std::array{kFullComma, kFullStop, kFullQuestion}) {
        if (word.ends_with(mark)) {
            word.resize(word.size() - mark.size());
            break;
        }
    }
    return word;
}

}  // namespace

PhraseFilter::PhraseFilter(const ThresholdReader& read_threshold)
    : read_threshold_(read_threshold) {}

bool PhraseFilter::passes(std::string_view phrase) const {
    // The box is read for every candidate, repeats included, so an edit during a check
    // applies at once.
    return web::char_count(phrase) > read_threshold_now(read_threshold_);
}

void PhraseFilter::add(std::string_view phrase) {
    // Equal phrases have equal lengths, so keeping the first of each here and sorting
    // later keeps the same ones, in the same order, as sorting first.
    if (passes(phrase) && seen_.insert(phrase).second) {
        kept_.push_back(phrase);
    }
}

void PhraseFilter::add_copy(std::string_view phrase) {
    if (passes(phrase) && !seen_.contains(phrase)) {
        const std::string_view copy = copies_.emplace_back(phrase);
        seen_.insert(copy);
        kept_.push_back(copy);
    }
}

void PhraseFilter::finish(const Text& segment, TextList& red_words) {
    std::stable_sort(kept_.begin(), kept_.end(),
                     [](std::string_view a, std::string_view b) { return a.size() < b.size(); });
    for (const std::string_view phrase : kept_) {
        Text word = make_word(Text(phrase));
        if (!word.empty() && platform::find_text(segment, word) != -1) {
            red_words.push_back(std::move(word));
        }
    }
}

void filter_red_words(const TextList& candidates, const Text& segment,
                      const ThresholdReader& read_threshold, TextList& red_words) {
    PhraseFilter filter(read_threshold);
    for (const Text& phrase : candidates) {
        filter.add(phrase);
    }
    filter.finish(segment, red_words);
}

}  // namespace checker
