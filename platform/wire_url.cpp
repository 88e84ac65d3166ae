#include "platform/wire_url.h"

#include "platform/code_page.h"

namespace platform {
namespace {

void append_escaped(Text& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// The UTF-8 bytes of one code-page-936 character, or "" when it has none.
std::string utf8_of(const Text& character) {
    const std::u16string units = multibyte_to_wide(kCodePageGbk, character);
    // The decoder writes "?" for what it cannot read (and goes on with the next byte);
    // a real character is one unit other than "?".
    if (units.size() != 1 || units[0] == u'?') {
        return {};
    }
    return wide_to_multibyte(kCodePageUtf8, units);
}

}  // namespace

Text url_for_wire(const Text& url) {
    Text out;
    out.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto byte = static_cast<unsigned char>(url[i]);
        if (byte < 0x80) {
            if (byte <= 0x20 || byte == 0x7F) {
                append_escaped(out, byte);
            } else {
                out += static_cast<char>(byte);
            }
            continue;
        }
        // 0x81..0xFE lead a pair; 0x80 (the euro sign) stands alone.
        const bool lead = byte >= 0x81 && byte <= 0xFE && i + 1 < url.size();
        const Text character = url.substr(i, lead ? 2 : 1);
        const std::string utf8 = utf8_of(character);
        if (utf8.empty()) {
            append_escaped(out, byte);  // not a character: its lead byte as it stands
            continue;
        }
        for (unsigned char b : utf8) {
            append_escaped(out, b);
        }
        i += character.size() - 1;
    }
    return out;
}

}  // namespace platform
