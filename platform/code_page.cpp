#include "platform/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/utf8_sequence.h"

namespace platform {
namespace {

// iconv's "UTF-16LE" bytes are copied straight into char16_t units.
static_assert(std::endian::native == std::endian::little);

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

enum Route { kGbkToWide, kUtf8ToWide, kWideToGbk, kWideToUtf8, kUtf8ToGbk, kRouteCount };

struct RouteNames {
    const char* to;
    const char* from;
};
constexpr std::array<RouteNames, kRouteCount> kRouteNames = {{
    {"UTF-16LE", "CP936"},
    {"UTF-16LE", "UTF-8"},
    {"CP936", "UTF-16LE"},
    {"UTF-8", "UTF-16LE"},
    {"CP936", "UTF-8"},
}};

// Opening a descriptor loads a gconv module and costs far more than a small conversion,
// so each thread keeps one per route for its lifetime.
iconv_t descriptor(Route route) {
    thread_local std::array<IconvHandle, kRouteCount> handles;
    IconvHandle& handle = handles[route];
    if (!handle) {
        iconv_t cd = iconv_open(kRouteNames[route].to, kRouteNames[route].from);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return nullptr;
        }
        handle.reset(cd);
    }
    iconv(handle.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    return handle.get();
}

// What to write for a sequence iconv refused, and how many input bytes it covers.
struct Substitute {
    std::string_view bytes;
    std::size_t skip;
};

// The code page's "?" (its default character) and the Unicode replacement character.
constexpr std::string_view kGbkQuestion = "?";
constexpr std::string_view kWideQuestion{"\x3F\x00", 2};
constexpr std::string_view kWideReplacement{"\xFD\xFF", 2};
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

// Single byte 0xFF is U+F8F5 in the system's table for code page 936; iconv lacks it.
constexpr unsigned char kGbkByteFF = 0xFF;
constexpr char32_t kGbkFFCodePoint = 0xF8F5;
constexpr std::string_view kWideF8F5{"\xF5\xF8", 2};
constexpr std::string_view kGbkFF{"\xFF", 1};

// After a refused sequence glibc converts again what the failed call had buffered, a few
// kilobytes, so where refusals are dense (a page in a script code page 936 lacks) the
// input goes to iconv in windows that start small after each refusal and double while
// calls succeed. Both sizes are even, so UTF-16 input is cut between units.
constexpr std::size_t kWindowAfterRefusal = 64;
constexpr std::size_t kLargestWindow = std::size_t{1} << 30;

// Converts `input` along `route` into `out` (a string of bytes or of UTF-16 units),
// asking `substitute` for every sequence iconv refuses and going on after it.
// `bound` is an upper limit of the output units, so one pass normally suffices.
template <class Output, class OnRefused>
Output convert(Route route, std::string_view input, std::size_t bound, OnRefused substitute) {
    constexpr std::size_t kUnit = sizeof(typename Output::value_type);
    Output out;
    iconv_t cd = descriptor(route);
    if (cd == nullptr || input.empty()) {
        return out;
    }
    out.resize(std::max<std::size_t>(bound, 8));
    auto bytes = [&] { return reinterpret_cast<char*>(out.data()); };
    std::size_t used = 0;  // bytes written
    std::size_t pos = 0;   // bytes read
    std::size_t window = kLargestWindow;
    while (pos < input.size()) {
        const std::size_t start = pos;
        const std::size_t rest = input.size() - pos;
        const bool cut = rest > window;
        char* in = const_cast<char*>(input.data()) + pos;
        std::size_t in_left = cut ? window : rest;
        char* op = bytes() + used;
        std::size_t out_left = out.size() * kUnit - used;
        const std::size_t result = iconv(cd, &in, &in_left, &op, &out_left);
        const int error = errno;
        used = static_cast<std::size_t>(op - bytes());
        pos = static_cast<std::size_t>(in - input.data());
        if (result != static_cast<std::size_t>(-1)) {
            window = std::min(window * 2, kLargestWindow);
            continue;
        }
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (error == EINVAL && cut) {
            // The window ended inside a sequence: the next one starts at it.
            if (pos == start) {
                window *= 2;  // nothing converted: let the next window hold the sequence
            }
            continue;
        }
        if (error != EILSEQ && error != EINVAL) {
            break;  // not a conversion problem: keep what was converted
        }
        // iconv stops at the refused sequence: invalid input, a sequence cut off at the
        // end, or a character the target lacks.
        const Substitute sub = substitute(input, pos);
        if (out.size() * kUnit - used < sub.bytes.size()) {
            out.resize(out.size() * 2 + sub.bytes.size());
        }
        std::memcpy(bytes() + used, sub.bytes.data(), sub.bytes.size());
        used += sub.bytes.size();
        pos += std::clamp<std::size_t>(sub.skip, 1, input.size() - pos);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        window = kWindowAfterRefusal;
    }
    out.resize(used / kUnit);
    return out;
}

bool is_gbk_lead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}
// Any byte a lead byte takes with it: the trail bytes 40..7E and 80..FE, and also FF, which
// is no character on its own after a lead byte. An ASCII byte below 0x40 (and DEL) is never
// swallowed, so a quote, "<" or line break after a stray lead byte survives.
bool taken_with_lead(unsigned char b) {
    return b >= 0x40 && b != 0x7F;
}

// A byte or pair iconv cannot decode from code page 936.
Substitute gbk_refused(std::string_view input, std::size_t pos) {
    const auto b = static_cast<unsigned char>(input[pos]);
    if (b == kGbkByteFF) {
        return {kWideF8F5, 1};
    }
    if (is_gbk_lead(b) && pos + 1 < input.size() &&
        taken_with_lead(static_cast<unsigned char>(input[pos + 1]))) {
        return {kWideQuestion, 2};  // a pair without a character
    }
    return {kWideQuestion, 1};  // a lead byte at the end or before a low ASCII byte
}

// The UTF-16 unit at byte `pos` that iconv refused: a lone surrogate, or a character
// (one unit or a surrogate pair) that the target lacks.
struct RefusedUnit {
    bool lone_surrogate;
    char32_t code_point;
    std::size_t bytes;
};
RefusedUnit wide_refused(std::string_view input, std::size_t pos) {
    auto unit = [&](std::size_t at) -> char16_t {
        return static_cast<char16_t>(static_cast<unsigned char>(input[at]) |
                                     static_cast<unsigned char>(input[at + 1]) << 8);
    };
    if (pos + 2 > input.size()) {
        return {true, 0, input.size() - pos};  // an odd last byte
    }
    const char16_t first = unit(pos);
    if (first >= 0xD800 && first <= 0xDBFF && pos + 4 <= input.size()) {
        const char16_t second = unit(pos + 2);
        if (second >= 0xDC00 && second <= 0xDFFF) {
            const auto code_point =
                static_cast<char32_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
            return {false, code_point, 4};
        }
    }
    if (first >= 0xD800 && first <= 0xDFFF) {
        return {true, 0, 2};
    }
    return {false, first, 2};
}

std::string_view gbk_form_of_unmapped(char32_t code_point) {
    return code_point == kGbkFFCodePoint ? kGbkFF : kGbkQuestion;
}

std::string_view as_bytes(const std::u16string& units) {
    return {reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t)};
}

}  // namespace

int ansi_code_page() {
    return kCodePageGbk;
}

bool code_page_supported(int code_page) {
    return code_page == kCodePageGbk || code_page == kCodePageUtf8;
}

std::u16string multibyte_to_wide(int code_page, const std::string& bytes) {
    // Every input byte gives at most one unit (a four-byte UTF-8 sequence gives two).
    if (code_page == kCodePageGbk) {
        return convert<std::u16string>(kGbkToWide, bytes, bytes.size(), gbk_refused);
    }
    if (code_page == kCodePageUtf8) {
        return convert<std::u16string>(kUtf8ToWide, bytes, bytes.size(),
                                       [](std::string_view input, std::size_t pos) {
                                           const Utf8Sequence seq = utf8_sequence_at(input, pos);
                                           // iconv decodes every valid sequence to UTF-16, so only
                                           // invalid ones land here; the maximal invalid prefix
                                           // becomes one U+FFFD.
                                           return Substitute{kWideReplacement, seq.length};
                                       });
    }
    return {};
}

std::string wide_to_multibyte(int code_page, const std::u16string& units) {
    if (code_page == kCodePageGbk) {
        // At most two bytes per unit.
        return convert<std::string>(
            kWideToGbk, as_bytes(units), units.size() * 2,
            [](std::string_view input, std::size_t pos) {
                const RefusedUnit r = wide_refused(input, pos);
                return Substitute{
                    r.lone_surrogate ? kGbkQuestion : gbk_form_of_unmapped(r.code_point), r.bytes};
            });
    }
    if (code_page == kCodePageUtf8) {
        // At most three bytes per unit (a surrogate pair gives four for two units).
        return convert<std::string>(kWideToUtf8, as_bytes(units), units.size() * 3,
                                    [](std::string_view input, std::size_t pos) {
                                        const RefusedUnit r = wide_refused(input, pos);
                                        return Substitute{kUtf8Replacement, r.bytes};
                                    });
    }
    return {};
}

std::string utf8_to_gbk_direct(std::string_view utf8) {
    // A UTF-8 sequence of n bytes never needs more than n bytes in code page 936, and a
    // refused sequence of n bytes gives one byte.
    return convert<std::string>(
        kUtf8ToGbk, utf8, utf8.size(), [](std::string_view input, std::size_t pos) {
            const Utf8Sequence seq = utf8_sequence_at(input, pos);
            // Invalid UTF-8 decodes to U+FFFD, which code page 936 lacks: "?" as well.
            return Substitute{seq.valid ? gbk_form_of_unmapped(seq.code_point) : kGbkQuestion,
                              seq.length};
        });
}

}  // namespace platform
