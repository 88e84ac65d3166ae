#include "checker/check/red_word_filter.h"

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

void filter_red_words(const TextList& candidates, const Text& segment,
                      const ThresholdReader& read_threshold, TextList& red_words) {
    TextList kept;
    for (const Text& phrase : candidates) {
        // The box is read for every candidate so an edit during a check applies at once.
        if (web::char_count(phrase) > read_threshold_now(read_threshold)) {
            kept.push_back(phrase);
        }
    }
    web::sort_by_byte_length(kept);
    web::dedupe_array(kept);
    for (const Text& phrase : kept) {
        Text word = make_word(phrase);
        if (!word.empty() && platform::find_text(segment, word) != -1) {
            red_words.push_back(std::move(word));
        }
    }
}

}  // namespace checker
