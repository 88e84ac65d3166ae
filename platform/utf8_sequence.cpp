/*
 * Decodes the UTF-8 sequence at one position. The lead byte sets the length and the allowed range
 * of the second byte, each later byte must be 80..BF, and each adds its low six bits to the code
 * point. On failure it reports how many bytes the bad prefix covers.
 */
#include "platform/utf8_sequence.h"

namespace platform {

Utf8Sequence utf8_sequence_at(std::string_view text, std::size_t pos) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        return {true, 1, lead};
    }
    std::size_t length;
    unsigned char low = 0x80;  // the range allowed for the second byte
    unsigned char high = 0xBF;
    char32_t code_point;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0;  // shorter forms are overlong
        } else if (lead == 0xED) {
            high = 0x9F;  // D800..DFFF are surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;  // nothing beyond U+10FFFF
        }
    } else {
        return {false, 1, 0};  // a continuation byte, C0, C1 or F5..FF
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (pos + i >= text.size()) {
            // Cut off by the end: the bytes present form the prefix, so E2 82 at the end gives
            // length 2.
            return {false, i, 0};
        }
        const unsigned char b = byte(pos + i);
        const bool in_range = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!in_range) {
            // The offending byte is excluded, so E0 80 gives length 1.
            return {false, i, 0};
        }
        // Example: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
        code_point = code_point << 6 | (b & 0x3F);
    }
    return {true, length, code_point};
}

}  // namespace platform
