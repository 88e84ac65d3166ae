#include "web/text_utils.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <unordered_set>

#include "platform/do_events.h"
#include "platform/text_ops.h"

namespace web {

namespace {

// "#引号" in code page 936: how a marker written in a window description carries a quote.
constexpr const char* kQuoteWord = "#\xD2\xFD\xBA\xC5";

// Length (1 or 2) of the character at index `i` by the character rule.
std::size_t char_length(std::string_view text, std::size_t i) {
    if (i + 1 >= text.size()) {
        return 1;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte > 0x80) {
        return 2;
    }
    if (byte == '\r' && text[i + 1] == '\n') {
        return 2;
    }
    return 1;
}

int length_of(const Text& text) {
    return platform::text_length(text);
}

// Tells whether a position is a character start when a platform search begins at `origin`
// (a byte of 0x80 or above takes the byte after it). The cursor only moves forward, so a
// sequence of questions with rising positions costs one walk over the text.
class AlignmentWalker {
  public:
    AlignmentWalker(const Text& text, std::size_t origin) : text_(text), cursor_(origin) {}

    bool starts_character(std::size_t index) {
        while (cursor_ < index) {
            const bool pair =
                static_cast<unsigned char>(text_[cursor_]) >= 0x80 && cursor_ + 1 < text_.size();
            cursor_ += pair ? 2 : 1;
        }
        return cursor_ == index;
    }

  private:
    std::string_view text_;
    std::size_t cursor_;
};

}  // namespace

int split_characters(const Text& text, TextList& characters) {
    characters.clear();
    characters.reserve(static_cast<std::size_t>(char_count(text)));
    const std::string_view view(text);
    for (std::size_t i = 0; i < view.size();) {
        const std::size_t k = char_length(view, i);
        characters.emplace_back(view.substr(i, k));
        i += k;
    }
    return static_cast<int>(characters.size());
}

int char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += char_length(text, i)) {
        ++count;
    }
    // More characters than an int holds report the largest int, as text_length does.
    return static_cast<int>(std::min(count, static_cast<std::size_t>(INT_MAX)));
}

Text text_between(const Text& text, const Text& left, const Text& right, int start,
                  bool ignore_case) {
    const Text left_marker = platform::replace_substring(left, kQuoteWord, "\"", 1, -1, true);
    const Text right_marker = platform::replace_substring(right, kQuoteWord, "\"", 1, -1, true);
    if (left_marker.empty() || right_marker.empty()) {
        return Text();
    }
    const int p = platform::find_text(text, left_marker, std::max(start, 1), ignore_case);
    if (p == -1) {
        return Text();
    }
    const int c = p + length_of(left_marker);
    const int q = platform::find_text(text, right_marker, c, ignore_case);
    if (q == -1) {
        return Text();
    }
    return platform::text_middle(text, c, q - c);
}

Text text_left_of(const Text& text, const Text& marker, int start, bool ignore_case) {
    if (marker.empty()) {
        return Text();
    }
    const int p = platform::find_text(text, marker, std::max(start, 1), ignore_case);
    if (p == -1) {
        return Text();
    }
    return platform::text_left(text, p - 1);
}

namespace {

// Everything after the occurrence of `marker` at position `p` (-1: none).
Text after_occurrence(const Text& text, const Text& marker, int p) {
    if (p == -1) {
        return Text();
    }
    return text.substr(static_cast<std::size_t>(p) - 1 + marker.size());
}

}  // namespace

Text text_after_last(const Text& text, const Text& marker) {
    return after_occurrence(text, marker, platform::find_text_backward(text, marker));
}

Text text_after_last(const Text& text, const Text& marker, int start, bool ignore_case) {
    return after_occurrence(text, marker,
                            platform::find_text_backward(text, marker, start, ignore_case));
}

int extract_all_between(const Text& text, const Text& left, const Text& right, TextList& items,
                        const ExtractOptions& options) {
    items.clear();
    if (left.empty() || right.empty()) {
        return 0;  // an empty marker never matches, so nothing is extracted
    }
    const int left_length = length_of(left);
    const std::size_t fixed_length = options.prefix.size() + options.suffix.size() +
                                     (options.keep_left_marker ? left.size() : 0) +
                                     (options.keep_right_marker ? right.size() : 0);

    // Left markers inside a piece start overlapping items that end at the same right marker.
    // The right marker found last is reused while it still lies ahead and the new search
    // would step through the text in the same way, so a run of left markers costs one scan.
    int right_from = 0;
    int right_found = -1;
    AlignmentWalker walker(text, 0);

    int pos = std::max(options.start, 1);
    while (true) {
        const int p = platform::find_text(text, left, pos, options.ignore_case);
        if (p == -1) {
            break;
        }
        pos = p + left_length;

        int q = -1;
        if (right_found != -1 && pos > right_from && pos <= right_found &&
            walker.starts_character(static_cast<std::size_t>(pos) - 1)) {
            q = right_found;
        } else {
            q = platform::find_text(text, right, pos, options.ignore_case);
            if (q == -1) {
                break;
            }
            right_from = pos;
            right_found = q;
            walker = AlignmentWalker(text, static_cast<std::size_t>(pos) - 1);
        }

        const auto piece_length = static_cast<std::size_t>(q - pos);
        const std::size_t item_length = fixed_length + piece_length;
        if (options.max_length == 0 ||
            (options.max_length > 0 &&
             item_length < static_cast<std::size_t>(options.max_length))) {
            Text item;
            item.reserve(item_length);
            if (options.keep_left_marker) {
                item += left;
            }
            item += options.prefix;
            item.append(text, static_cast<std::size_t>(pos) - 1, piece_length);
            item += options.suffix;
            if (options.keep_right_marker) {
                item += right;
            }
            items.push_back(std::move(item));
        }

        platform::do_events();
        platform::do_events();
        platform::do_events();
    }
    return static_cast<int>(items.size());
}

void sort_by_byte_length(TextList& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Text& a, const Text& b) { return a.size() < b.size(); });
}

int dedupe_array(TextList* texts, IntList* ints) {
    if (texts != nullptr) {
        // Views point at items already moved to their final place, which stays put.
        std::unordered_set<std::string_view> kept;
        kept.reserve(texts->size());
        std::size_t write = 0;
        for (std::size_t read = 0; read < texts->size(); ++read) {
            if (kept.contains((*texts)[read])) {
                continue;
            }
            if (write != read) {
                (*texts)[write] = std::move((*texts)[read]);
            }
            kept.insert((*texts)[write]);
            ++write;
        }
        texts->resize(write);
        return static_cast<int>(write);
    }
    if (ints != nullptr) {
        std::unordered_set<std::int32_t> kept;
        kept.reserve(ints->size());
        std::size_t write = 0;
        for (std::size_t read = 0; read < ints->size(); ++read) {
            if (kept.insert((*ints)[read]).second) {
                (*ints)[write++] = (*ints)[read];
            }
        }
        ints->resize(write);
        return static_cast<int>(write);
    }
    return 0;
}

int dedupe_array(TextList& texts) {
    return dedupe_array(&texts, nullptr);
}

int find_in_text_array(const TextList& list, const Text& text) {
    const auto found = std::find(list.begin(), list.end(), text);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin()) + 1;
}

int find_in_int_array(const IntList& list, std::int32_t value) {
    const auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin()) + 1;
}

}  // namespace web
