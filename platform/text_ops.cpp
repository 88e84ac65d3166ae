#include "platform/text_ops.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace platform {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_high(unsigned char byte) {
    return byte >= 0x80;
}

unsigned char fold(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

bool is_letter(unsigned char byte) {
    return fold(byte) >= 'a' && fold(byte) <= 'z';
}

unsigned char byte_at(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

// Length of the character at `i` for these operations: a byte of 0x80 or above takes the
// byte after it, unless it is the last byte.
std::size_t step_at(std::string_view text, std::size_t i) {
    return (is_high(byte_at(text, i)) && i + 1 < text.size()) ? 2 : 1;
}

bool equal_folded(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Finds occurrences of one sought text that begin on character boundaries, walking
// forward only. Candidates come from a byte search (memchr speed); whether a candidate
// starts a character is settled by counting the run of high bytes just before it: the
// byte after any byte below 0x80 always starts a character, so only that run matters.
// The run is never walked below `boundary_`, so each byte is looked at a bounded number
// of times and a whole scan stays linear.
class Scanner {
  public:
    // `origin` (0-based) is taken as a character start; boundaries follow from it.
    Scanner(std::string_view text, std::string_view sought, bool ignore_case, std::size_t origin)
        : text_(text), sought_(sought), ignore_case_(ignore_case), boundary_(origin) {
        if (ignore_case_ && !sought_.empty() && is_letter(byte_at(sought_, 0))) {
            first_lower_ = static_cast<char>(fold(byte_at(sought_, 0)));
            first_upper_ = static_cast<char>(first_lower_ - 'a' + 'A');
            two_cases_ = true;
        }
    }

    // The first occurrence at or after `from` (0-based, taken as a character start; never
    // before the origin or the last match) that starts a character, or npos. `sought` must not be
    // empty.
    std::size_t next(std::size_t from) {
        // A scan resumed after a match starts afresh at `from`, as a new search from there would.
        boundary_ = std::max(boundary_, from);
        std::size_t pos = from;
        while (true) {
            std::size_t candidate = raw_find(pos);
            if (candidate == npos) {
                return npos;
            }
            if (starts_character(candidate)) {
                boundary_ = candidate;
                return candidate;
            }
            // The candidate is the second byte of a pair, so the byte after it starts one.
            boundary_ = candidate + 1;
            pos = candidate + 1;
        }
    }

  private:
    bool starts_character(std::size_t candidate) const {
        std::size_t run = 0;
        std::size_t i = candidate;
        while (i > boundary_ && is_high(byte_at(text_, i - 1))) {
            --i;
            ++run;
        }
        return run % 2 == 0;
    }

    std::size_t raw_find(std::size_t pos) {
        if (!ignore_case_) {
            return text_.find(sought_, pos);
        }
        const std::size_t n = sought_.size();
        while (pos + n <= text_.size()) {
            std::size_t candidate = next_first_byte(pos);
            if (candidate == npos || candidate + n > text_.size()) {
                return npos;
            }
            if (equal_folded(text_.data() + candidate + 1, sought_.data() + 1, n - 1)) {
                return candidate;
            }
            pos = candidate + 1;
        }
        return npos;
    }

    // Next position at or after `pos` holding the sought text's first byte (either case
    // of a letter). The next position of each case is remembered across calls so that a
    // case absent from the text is not searched for again and again.
    std::size_t next_first_byte(std::size_t pos) {
        if (!two_cases_) {
            return text_.find(sought_[0], pos);
        }
        if (!lower_valid_ || next_lower_ < pos) {
            next_lower_ = text_.find(first_lower_, pos);
            lower_valid_ = true;
        }
        if (!upper_valid_ || next_upper_ < pos) {
            next_upper_ = text_.find(first_upper_, pos);
            upper_valid_ = true;
        }
        return std::min(next_lower_, next_upper_);
    }

    std::string_view text_;
    std::string_view sought_;
    bool ignore_case_;
    std::size_t boundary_;
    bool two_cases_ = false;
    char first_lower_ = 0;
    char first_upper_ = 0;
    bool lower_valid_ = false;
    bool upper_valid_ = false;
    std::size_t next_lower_ = npos;
    std::size_t next_upper_ = npos;
};

int to_position(std::size_t index) {
    return static_cast<int>(index) + 1;
}

// Positions are ints, and callers add a marker's length to the position of a match. So a
// search sees no further than the first INT_MAX - 1 bytes: every match it reports ends
// there, and its position plus its length still fits an int.
std::string_view addressable(const Text& text) {
    constexpr std::size_t kReach = static_cast<std::size_t>(std::numeric_limits<int>::max()) - 1;
    return std::string_view(text.data(), std::min(text.size(), kReach));
}

}  // namespace

int find_text(const Text& text, const Text& sought, int start, bool ignore_case) {
    if (start < 1) {
        start = 1;
    }
    const std::string_view searched = addressable(text);
    const auto from = static_cast<std::size_t>(start) - 1;
    if (from >= searched.size()) {
        return -1;
    }
    if (sought.empty()) {
        return 1;
    }
    Scanner scanner(searched, sought, ignore_case, from);
    const std::size_t found = scanner.next(from);
    return found == npos ? -1 : to_position(found);
}

namespace {

// The last occurrence lying wholly within the first `limit` bytes (of the reachable ones).
int last_occurrence(const Text& text, const Text& sought, std::size_t limit, bool ignore_case) {
    if (sought.empty()) {
        return -1;
    }
    // Character starts are counted from byte 1, so walk forward and keep the last occurrence.
    const std::string_view searched = addressable(text);
    const std::string_view head(searched.data(), std::min(searched.size(), limit));
    Scanner scanner(head, sought, ignore_case, 0);
    std::size_t last = npos;
    std::size_t pos = 0;
    while (pos < head.size()) {
        const std::size_t found = scanner.next(pos);
        if (found == npos) {
            break;
        }
        last = found;
        pos = found + step_at(head, found);
    }
    return last == npos ? -1 : to_position(last);
}

}  // namespace

int find_text_backward(const Text& text, const Text& sought, int start, bool ignore_case) {
    if (start <= 1) {
        return -1;
    }
    return last_occurrence(text, sought, static_cast<std::size_t>(start) - 1, ignore_case);
}

int find_text_backward(const Text& text, const Text& sought) {
    return last_occurrence(text, sought, text.size(), false);
}

Text replace_substring(const Text& text, const Text& sought, const Text& replacement, int start,
                       int count, bool case_sensitive) {
    if (start < 1) {
        start = 1;
    }
    const auto from = static_cast<std::size_t>(start) - 1;
    if (text.empty() || sought.empty() || from >= text.size() || count == 0) {
        return text;
    }
    Text result;
    result.reserve(text.size());
    result.append(text, 0, from);
    Scanner scanner(text, sought, !case_sensitive, from);
    std::size_t pos = from;
    int done = 0;
    while (count < 0 || done < count) {
        const std::size_t found = scanner.next(pos);
        if (found == npos) {
            break;
        }
        result.append(text, pos, found - pos);
        result += replacement;
        pos = found + sought.size();
        ++done;
        if (pos >= text.size()) {
            break;
        }
    }
    if (pos < text.size()) {
        result.append(text, pos, npos);
    }
    return result;
}

TextList split_text(const Text& text, const Text& delimiter) {
    TextList items;
    for_each_split(text, delimiter, [&](std::string_view item) { items.emplace_back(item); });
    return items;
}

void for_each_split(std::string_view text, std::string_view delimiter,
                    const std::function<void(std::string_view)>& visit) {
    if (text.empty()) {
        return;
    }
    if (delimiter.empty()) {
        visit(text);
        return;
    }
    Scanner scanner(text, delimiter, false, 0);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t found = scanner.next(pos);
        if (found == npos) {
            break;
        }
        visit(text.substr(pos, found - pos));
        pos = found + delimiter.size();
    }
    if (pos < text.size()) {
        visit(text.substr(pos));
    }
}

Text text_left(const Text& text, int n) {
    if (n <= 0) {
        return Text();
    }
    return text.substr(0, static_cast<std::size_t>(n));
}

Text text_right(const Text& text, int n) {
    if (n <= 0) {
        return Text();
    }
    const std::size_t keep = std::min(text.size(), static_cast<std::size_t>(n));
    return text.substr(text.size() - keep);
}

Text text_middle(const Text& text, int start, int n) {
    if (start < 1 || n <= 0 || static_cast<std::size_t>(start) > text.size()) {
        return Text();
    }
    return text.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(n));
}

int text_length(const Text& text) {
    // Texts longer than the 32-bit positions can address report the largest position.
    return static_cast<int>(
        std::min(text.size(), static_cast<std::size_t>(std::numeric_limits<int>::max())));
}

Text to_lower(const Text& text) {
    Text result = text;
    for (std::size_t i = 0; i < result.size(); i += step_at(result, i)) {
        result[i] = static_cast<char>(fold(byte_at(result, i)));
    }
    return result;
}

Text trim_both(const Text& text) {
    // Walk by characters so that a space byte inside a double-byte character is never
    // taken for a space.
    const std::string_view view(text);
    std::size_t begin = 0;
    std::size_t end = 0;
    bool leading = true;
    for (std::size_t i = 0; i < view.size();) {
        const std::size_t k = step_at(view, i);
        const bool space = view[i] == ' ' || (k == 2 && view.substr(i, 2) == "\xA1\xA1");
        if (leading && space) {
            begin = i + k;
        } else if (!space) {
            leading = false;
            end = i + k;
        }
        i += k;
    }
    return end > begin ? Text(view.substr(begin, end - begin)) : Text();
}

std::int32_t to_int(const Text& text) {
    // Full-width forms made half-width: A3 A1..A3 FE are the ASCII 0x21..0x7E, A1 A1 a space.
    Text narrow;
    narrow.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t k = step_at(text, i);
        if (k == 2) {
            const unsigned char lead = byte_at(text, i);
            const unsigned char trail = byte_at(text, i + 1);
            if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
                narrow += static_cast<char>(trail - 0x80);
            } else if (lead == 0xA1 && trail == 0xA1) {
                narrow += ' ';
            } else {
                narrow.append(text, i, 2);
            }
        } else {
            narrow += text[i];
        }
        i += k;
    }
    std::size_t i = 0;
    while (i < narrow.size() && (narrow[i] == ' ' || (narrow[i] >= '\t' && narrow[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < narrow.size() && (narrow[i] == '+' || narrow[i] == '-')) {
        negative = narrow[i] == '-';
        ++i;
    }
    constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
    constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
    long long value = 0;
    for (; i < narrow.size() && narrow[i] >= '0' && narrow[i] <= '9'; ++i) {
        value = value * 10 + (narrow[i] - '0');
        if (value > kMax + 1) {
            value = kMax + 1;  // enough to saturate either way; keeps the loop from overflowing
        }
    }
    if (negative) {
        return static_cast<std::int32_t>(std::max(-value, kMin));
    }
    return static_cast<std::int32_t>(std::min(value, kMax));
}

Text to_text(long long value) {
    return std::to_string(value);
}

Text to_text(int value) {
    return std::to_string(value);
}

Text to_text(double value) {
    std::array<char, 64> buffer{};
    const int written = std::snprintf(buffer.data(), buffer.size(), "%.13g", value);
    if (written <= 0) {
        return Text();
    }
    return Text(buffer.data(), std::min(static_cast<std::size_t>(written), buffer.size() - 1));
}

Text to_text(const ByteBuffer& bytes) {
    const auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return Text(bytes.begin(), zero);
}

ByteBuffer to_byte_buffer(const Text& text) {
    return ByteBuffer(text.begin(), text.end());
}

int byte_buffer_length(const ByteBuffer& buffer) {
    return static_cast<int>(
        std::min(buffer.size(), static_cast<std::size_t>(std::numeric_limits<int>::max())));
}

ByteBuffer zero_byte_buffer(int n) {
    return n <= 0 ? ByteBuffer() : ByteBuffer(static_cast<std::size_t>(n), 0);
}

ByteBuffer byte_buffer_left(const ByteBuffer& buffer, int n) {
    if (n <= 0) {
        return ByteBuffer();
    }
    const std::size_t keep = std::min(buffer.size(), static_cast<std::size_t>(n));
    return ByteBuffer(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(keep));
}

Text blank_text(int n) {
    return n < 1 ? Text() : Text(static_cast<std::size_t>(n), ' ');
}

}  // namespace platform
