// Fuzzes the character rule and the marker operations with arbitrary bytes, checking what
// must hold for any text: characters join back into the text, extracted items lie inside
// it, searches report real matches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text_ops.h"
#include "web/text_utils.h"

namespace {

// Aborting makes libFuzzer record the current input as a crash.
void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Three header bytes are needed before any marker or text.
    if (size < 3) {
        return 0;
    }
    // Two marker lengths and a start position, then the markers, then the text.
    const std::size_t left_length = data[0] % 5;
    const std::size_t right_length = data[1] % 5;
    const int start = static_cast<int>(data[2] % 16) - 2;
    data += 3;
    size -= 3;
    // Inputs too short to hold both markers are dropped rather than cut.
    if (left_length + right_length > size) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const char*>(data);
    const std::string left(bytes, left_length);
    const std::string right(bytes + left_length, right_length);
    const std::string text(bytes + left_length + right_length, size - left_length - right_length);

    platform::TextList characters;
    const int count = web::split_characters(text, characters);
    // The returned count, the list and char_count must agree, and the pieces must rebuild the text
    // exactly.
    check(count == static_cast<int>(characters.size()));
    check(count == web::char_count(text));
    std::string joined;
    for (const std::string& character : characters) {
        check(character.size() == 1 || character.size() == 2);
        joined += character;
    }
    check(joined == text);

    const int found = platform::find_text(text, left, start);
    if (found != -1 && !left.empty()) {
        // Positions are 1-based: a match lies at found - 1 in the string, never before the start,
        // and a start below 1 counts as 1.
        check(found >= std::max(start, 1));
        check(text.compare(static_cast<std::size_t>(found) - 1, left.size(), left) == 0);
    }
    // The backward search uses the same 1-based position, with no start.
    const int last = platform::find_text_backward(text, left);
    if (last != -1) {
        check(text.compare(static_cast<std::size_t>(last) - 1, left.size(), left) == 0);
    }

    platform::TextList items;
    web::ExtractOptions options;
    options.start = start;
    const int extracted = web::extract_all_between(text, left, right, items, options);
    check(extracted == static_cast<int>(items.size()));
    // Each item must occur in the text framed by both markers.
    for (const std::string& item : items) {
        check(contains(text, left + item + right));
    }

    const std::string between = web::text_between(text, left, right, start);
    // Between is any substring, before a prefix, after a suffix; the size test comes first so the
    // subtraction cannot wrap.
    check(contains(text, between));
    const std::string before = web::text_left_of(text, left, start);
    check(text.compare(0, before.size(), before) == 0);
    const std::string after = web::text_after_last(text, right);
    check(after.size() <= text.size() &&
          text.compare(text.size() - after.size(), after.size(), after) == 0);
    return 0;
}
