#include "web/encodings.h"

#include <cstddef>

namespace web {

Text url_encode(const Text&, bool, bool) {
    return Text();
}
Text gbk_to_utf8(const Text&) {
    return Text();
}
Text utf8_to_gbk(const Text&) {
    return Text();
}
ByteBuffer multibyte_to_utf16(const Text&, int) {
    return ByteBuffer();
}
Text utf16_to_multibyte(const ByteBuffer&, int) {
    return Text();
}
Text utf16_to_multibyte(const ByteBuffer&) {
    return Text();
}

Text base64_encode(const ByteBuffer& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Text out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out += kAlphabet[group >> 18 & 0x3F];
        out += kAlphabet[group >> 12 & 0x3F];
        out += kAlphabet[group >> 6 & 0x3F];
        out += kAlphabet[group & 0x3F];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero; their characters become "=".
        const unsigned group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += kAlphabet[group >> 18 & 0x3F];
        out += kAlphabet[group >> 12 & 0x3F];
        out += rest == 2 ? kAlphabet[group >> 6 & 0x3F] : '=';
        out += '=';
    }
    return out;
}

Text unix_time_text(bool) {
    return Text();
}

}  // namespace web
