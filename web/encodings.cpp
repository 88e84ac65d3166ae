#include "web/encodings.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/code_page.h"
#include "platform/local_time.h"

namespace web {
namespace {

// A Text ends at its first NUL byte, as the conversions' input length -1 does.
std::string_view up_to_nul(const Text& text) {
    return std::string_view(text.data(), std::min(text.find('\0'), text.size()));
}

bool copied_unescaped(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.';
}

// Seconds of a local date and time counted on the calendar alone, as the difference of
// two local date-time values is: no time zone and no daylight saving time enter it.
long long calendar_seconds(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / month / day};
    return static_cast<long long>(date.time_since_epoch().count()) * 86400 + hour * 3600LL +
           minute * 60LL + second;
}

}  // namespace

Text url_encode(const Text& text, bool keep_safe, bool utf8_first) {
    const std::string_view own = up_to_nul(text);
    if (own.empty()) {
        return Text();
    }
    const Text utf8 = utf8_first ? gbk_to_utf8(text) : Text();
    const std::string_view bytes = utf8_first ? std::string_view(utf8) : own;
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (keep_safe && copied_unescaped(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

Text gbk_to_utf8(const Text& text) {
    // The two steps through a UTF-16 buffer, without the buffer's byte copy.
    return platform::wide_to_multibyte(
        platform::kCodePageUtf8,
        platform::multibyte_to_wide(platform::kCodePageGbk, Text(up_to_nul(text))));
}

Text utf8_to_gbk(const Text& text) {
    // Result pages are megabytes: one pass instead of UTF-8 -> UTF-16 -> code page 936,
    // with the same substitutes.
    return platform::utf8_to_gbk_direct(up_to_nul(text));
}

ByteBuffer multibyte_to_utf16(const Text& text, int code_page) {
    if (!platform::code_page_supported(code_page)) {
        return ByteBuffer();
    }
    const std::u16string units = platform::multibyte_to_wide(code_page, Text(up_to_nul(text)));
    ByteBuffer buffer((units.size() + 1) * 2, 0);  // the last two zero bytes: the NUL unit
    for (std::size_t i = 0; i < units.size(); ++i) {
        buffer[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
        buffer[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
    }
    return buffer;
}

Text utf16_to_multibyte(const ByteBuffer& buffer, int code_page) {
    if (!platform::code_page_supported(code_page)) {
        return Text();
    }
    std::u16string units;
    units.reserve(buffer.size() / 2);
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
        const auto unit = static_cast<char16_t>(buffer[i] | buffer[i + 1] << 8);
        if (unit == 0) {
            break;
        }
        units += unit;
    }
    return platform::wide_to_multibyte(code_page, units);
}

Text utf16_to_multibyte(const ByteBuffer& buffer) {
    return utf16_to_multibyte(buffer, platform::ansi_code_page());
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

Text unix_time_text(bool ten_digits) {
    // One reading gives both the seconds and the milliseconds, so a second that ends
    // between two readings cannot put the stamp a second off.
    const platform::LocalTime now = platform::get_local_time();
    // Counted in 64 bits: from 2038-01-19 11:14:08 local time on, the seconds outgrow a
    // signed 32-bit count and the stamp simply gets longer instead of wrapping.
    const long long seconds =
        calendar_seconds(now.year, now.month, now.day, now.hour, now.minute, now.second) -
        calendar_seconds(1970, 1, 1, 8, 0, 0);
    Text millis = std::to_string(now.milliseconds);
    millis.insert(0, millis.size() < 3 ? 3 - millis.size() : 0, '0');
    Text stamp = std::to_string(seconds) + millis;
    const std::size_t width = ten_digits ? 10 : 13;
    if (ten_digits && stamp.size() > width) {
        stamp.resize(width);
    }
    if (stamp.size() < width) {
        stamp.append(width - stamp.size(), '0');
    }
    return stamp;
}

}  // namespace web
