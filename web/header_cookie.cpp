#include "web/header_cookie.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "platform/text_ops.h"
#include "web/text_utils.h"

namespace web {
namespace {

constexpr char kFullWidthSpace[] = "\xA1\xA1";

// Drops every ASCII space and every full-width space, stepping by characters as the
// platform's text operations do (a byte of 0x80 or above goes with the next byte).
Text remove_all_spaces(const Text& text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t width =
            static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
        const std::string_view character(text.data() + i, width);
        if (character != " " && character != kFullWidthSpace) {
            out += character;
        }
        i += width;
    }
    return out;
}

bool is_deleted(const Text& entry) {
    return entry.ends_with("=deleted");
}

}  // namespace

Text header_name(const Text& line) {
    const int colon = platform::find_text(line, ":");
    if (colon == -1) {
        return Text();
    }
    return platform::trim_both(platform::text_left(line, colon - 1));
}

Text header_value(const Text& line) {
    const int colon = platform::find_text(line, ":");
    if (colon == -1) {
        return Text();
    }
    return platform::trim_both(line.substr(static_cast<std::size_t>(colon)));
}

Text cookie_name(const Text& entry) {
    const int equals = platform::find_text(entry, "=");
    return platform::trim_both(equals == -1 ? entry : platform::text_left(entry, equals - 1));
}

bool has_cookie_name(const TextList& list, const Text& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Text& entry) { return cookie_name(entry) == name; });
}

Text dedupe_list_text(const Text& text, const Text& separator, bool split_by_separator) {
    TextList pieces;
    if (split_by_separator) {
        pieces = platform::split_text(text, separator);
    } else {
        split_characters(text, pieces);
    }
    // A response can set thousands of cookies: the pieces met so far are looked up by hash.
    std::unordered_set<std::string_view> taken;
    Text result;
    for (const Text& piece : pieces) {
        if (!taken.insert(piece).second) {
            continue;
        }
        result += piece;
        result += separator;
    }
    result.resize(result.size() - std::min(result.size(), separator.size()));
    return result;
}

Text merge_cookies(Text& sent, Text& fresh) {
    sent = remove_all_spaces(sent);
    fresh = remove_all_spaces(fresh);
    const TextList sent_entries = platform::split_text(sent, ";");
    TextList merged = platform::split_text(fresh, ";");
    // A cookie the response set wins over the sent one of that name. The names in the
    // merged list are kept in a set, so thousands of cookies do not cost a pass each.
    std::unordered_set<Text> names;
    for (const Text& entry : merged) {
        names.insert(cookie_name(entry));
    }
    for (const Text& entry : sent_entries) {
        if (names.insert(cookie_name(entry)).second) {
            merged.push_back(entry);
        }
    }
    Text joined;
    for (const Text& entry : merged) {
        if (!is_deleted(entry)) {
            joined += entry;
            joined += "; ";
        }
    }
    joined.resize(joined.size() - std::min<std::size_t>(joined.size(), 2));
    sent = dedupe_list_text(joined, "; ", true);
    return sent;
}

}  // namespace web
