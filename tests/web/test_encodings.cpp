/*
 * Tests for web/encodings: percent-encoding, conversion between UTF-8 and code page 936 in both
 * directions, UTF-16 buffers, Base64 and the time stamp text. Most cases are parameterised tables
 * named through test_support::CaseName. The one-pass converters are checked against the two steps
 * through UTF-16, both over exhaustive and random inputs and over long texts whose expected output
 * is built alongside them. The FixedClock fixture fixes the clock and the TZ variable for each
 * stamp test and restores both afterwards.
 */
#include "web/encodings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/local_time.h"
#include "tests/support/case_name.h"

namespace {

using platform::ByteBuffer;
using platform::Text;
using namespace std::string_literals;

// Copies the string's bytes, embedded NULs included, with nothing added at the end.
ByteBuffer bytes_of(const std::string& s) {
    return ByteBuffer(s.begin(), s.end());
}

// ---- url_encode --------------------------------------------------------------------

struct UrlCase {
    const char* name;
    Text text;
    bool keep_safe;
    bool utf8_first;
    Text expected;
};

class UrlEncode : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlEncode, Encodes) {
    const UrlCase& c = GetParam();
    // Going by the cases, keep_safe leaves letters, digits, '-' and '.' as they are, while space,
    // '_' and '~' are escaped. Escapes always use two uppercase hex digits, so a line feed becomes
    // %0A. utf8_first converts the 936 text to UTF-8 before escaping.
    EXPECT_EQ(web::url_encode(c.text, c.keep_safe, c.utf8_first), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlEncode,
    testing::Values(UrlCase{"EmptyPlain", "", false, false, ""},
                    UrlCase{"EmptyBothSwitches", "", true, true, ""},
                    UrlCase{"KeepSafe", "a b-c.d_e~f", true, false, "a%20b-c.d%5Fe%7Ef"},
                    UrlCase{"EscapesLettersAndDigits", "Ab1", false, false, "%41%62%31"},
                    UrlCase{"SlashPlusPercent", "/+%", true, false, "%2F%2B%25"},
                    UrlCase{"LineFeedHasLeadingZero", "\n", true, false, "%0A"},
                    UrlCase{"GbkBytes", "\xD6\xD0", false, false, "%D6%D0"},
                    UrlCase{"GbkBytesKeepSafe", "\xD6\xD0", true, false, "%D6%D0"},
                    UrlCase{"Utf8First", "\xD6\xD0", false, true, "%E4%B8%AD"},
                    UrlCase{"Utf8FirstKeepSafe", "\xD6\xD0", true, true, "%E4%B8%AD"},
                    UrlCase{"RelayQuery", "a-1.\xD6\xD0 x", true, true, "a-1.%E4%B8%AD%20x"},
                    // A Text ends at its first NUL, with or without conversion.
                    UrlCase{"StopsAtNul", "a\0b"s, true, false, "a"},
                    UrlCase{"StopsAtNulUtf8", "a\0b"s, false, true, "%61"},
                    UrlCase{"OnlyNul", "\0"s, false, false, ""}),
    test_support::CaseName());

// ---- UTF-8 and code page 936 ---------------------------------------------------------

enum class Direction { kUtf8ToGbk, kGbkToUtf8 };

struct ConversionCase {
    const char* name;
    Direction direction;
    Text input;
    Text expected;
};

class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, Converts) {
    const ConversionCase& c = GetParam();
    if (c.direction == Direction::kUtf8ToGbk) {
        EXPECT_EQ(web::utf8_to_gbk(c.input), c.expected);
        // The one-pass conversion gives what the two steps through UTF-16 give.
        EXPECT_EQ(web::utf16_to_multibyte(web::multibyte_to_utf16(c.input), 936), c.expected);
    } else {
        EXPECT_EQ(web::gbk_to_utf8(c.input), c.expected);
        EXPECT_EQ(web::utf16_to_multibyte(web::multibyte_to_utf16(c.input, 936), 65001),
                  c.expected);
    }
}

constexpr auto kToGbk = Direction::kUtf8ToGbk;
constexpr auto kToUtf8 = Direction::kGbkToUtf8;

// Going by the cases, a sequence that is valid but has no 936 character becomes one '?', and a
// truncated sequence becomes one '?'. An overlong, surrogate or out-of-range sequence instead
// gives one '?' per byte: 2, 3 and 4 for the cases below. In the 936 direction, a lead byte
// followed by ASCII becomes '?' and the ASCII character is kept, while a following 0xFF is
// swallowed into the '?'.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conversion,
    testing::Values(ConversionCase{"Empty", kToGbk, "", ""},
                    ConversionCase{"Zhong", kToGbk, "\xE4\xB8\xAD", "\xD6\xD0"},
                    ConversionCase{"Html", kToGbk, "<em>\xE4\xB8\xAD\xE6\x96\x87</em>",
                                   "<em>\xD6\xD0\xCE\xC4</em>"},
                    ConversionCase{"EuroIs80", kToGbk, "\xE2\x82\xAC", "\x80"},
                    ConversionCase{"LatinWithCode", kToGbk, "\xC3\xA9", "\xA8\xA6"},
                    ConversionCase{"EmojiIsOneQuestionMark", kToGbk, "a\xF0\x9F\x98\x80z", "a?z"},
                    ConversionCase{"ByteOrderMarkUnmapped", kToGbk,
                                   "\xEF\xBB\xBF"
                                   "A",
                                   "?A"},
                    ConversionCase{"PrivateUseF8F5IsFF", kToGbk, "\xEF\xA3\xB5", "\xFF"},
                    ConversionCase{"StrayContinuation", kToGbk, "a\x80z", "a?z"},
                    ConversionCase{"InvalidByteFF", kToGbk, "a\xFFz", "a?z"},
                    ConversionCase{"TruncatedAtEnd", kToGbk, "a\xE4\xB8", "a?"},
                    ConversionCase{"TruncatedBeforeAscii", kToGbk, "\xE4\xB8<", "?<"},
                    ConversionCase{"Overlong", kToGbk, "\xC0\xAF", "??"},
                    ConversionCase{"EncodedSurrogate", kToGbk, "\xED\xA0\x80", "???"},
                    ConversionCase{"BeyondU10FFFF", kToGbk, "\xF4\x90\x80\x80", "????"},
                    ConversionCase{"StopsAtNul", kToGbk, "a\0\xE4\xB8\xAD"s, "a"},
                    ConversionCase{"GbkEmpty", kToUtf8, "", ""},
                    ConversionCase{"GbkZhong", kToUtf8, "\xD6\xD0", "\xE4\xB8\xAD"},
                    ConversionCase{"GbkEuro", kToUtf8, "\x80", "\xE2\x82\xAC"},
                    ConversionCase{"GbkMiddleDot", kToUtf8, "\xA1\xA4", "\xC2\xB7"},
                    ConversionCase{"GbkFFIsF8F5", kToUtf8, "\xFF", "\xEF\xA3\xB5"},
                    ConversionCase{"GbkLoneLeadAtEnd", kToUtf8, "a\xD6", "a?"},
                    ConversionCase{"GbkLeadKeepsAsciiQuote", kToUtf8, "\x81\"x", "?\"x"},
                    ConversionCase{"GbkLeadKeepsLineBreak", kToUtf8, "\xD6\r\n", "?\r\n"},
                    ConversionCase{"GbkLeadTakesFF", kToUtf8, "\x81\xFFz", "?z"},
                    // A2 E3 is a well-formed pair that iconv's table leaves empty.
                    ConversionCase{"GbkPairWithoutCharacter", kToUtf8, "\xA2\xE3z", "?z"},
                    ConversionCase{"GbkStopsAtNul", kToUtf8, "\xD6\xD0\0\xD6\xD0"s,
                                   "\xE4\xB8\xAD"}),
    test_support::CaseName());

// Code page 936 round trip over every one- and two-byte input: what decodes without a
// substitute comes back unchanged, and the UTF-8 is always well formed.
TEST(GbkRoundTrip, EveryPairThatDecodesComesBack) {
    int decoded = 0;
    // first starts at 1 because a leading NUL would end the Text and make it empty.
    for (int first = 1; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            Text gbk(1, static_cast<char>(first));
            // second values of -1 and 0 both leave a one-byte input, since an appended NUL would
            // be cut off anyway.
            if (second > 0) {
                gbk += static_cast<char>(second);
            }
            const Text utf8 = web::gbk_to_utf8(gbk);
            // Well-formed UTF-8 passes through UTF-16 unchanged; a bad sequence would not.
            ASSERT_EQ(web::utf16_to_multibyte(web::multibyte_to_utf16(utf8), 65001), utf8);
            // A '?' in the output marks a substitute, so such inputs are not expected to come
            // back.
            if (utf8.find('?') == Text::npos) {
                ASSERT_EQ(web::utf8_to_gbk(utf8), gbk) << std::hex << first << " " << second;
                ++decoded;
            }
        }
    }
    // GBK's 21886 pairs and 0x80 / 0xFF are there (as pair prefixes too).
    EXPECT_GT(decoded, 21886);
}

// The one-pass UTF-8 conversion against the two steps, over every two-byte input and
// random strings of the bytes that matter to UTF-8.
TEST(Utf8ToGbk, SameAsTwoStepsOverManyInputs) {
    auto two_steps = [](const Text& t) {
        return web::utf16_to_multibyte(web::multibyte_to_utf16(t, 65001), 936);
    };
    // Both bytes start at 1 so no NUL cuts the input short.
    for (int a = 1; a < 256; ++a) {
        for (int b = 1; b < 256; ++b) {
            const Text t{static_cast<char>(a), static_cast<char>(b)};
            ASSERT_EQ(web::utf8_to_gbk(t), two_steps(t)) << std::hex << a << " " << b;
        }
    }
    const unsigned char alphabet[] = {'a',  '<',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xA3,
                                      0xB5, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE2, 0xE4, 0xED,
                                      0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xB8, 0xAD};
    // The fixed seed makes the 20000 strings the same on every run, so a failure shows the same
    // input again; lengths of 1 to 12 let several sequences and their truncations meet.
    std::mt19937 random(1234);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<int> length(1, 12);
    for (int i = 0; i < 20000; ++i) {
        Text t;
        for (int n = length(random); n > 0; --n) {
            t += static_cast<char>(alphabet[pick(random)]);
        }
        ASSERT_EQ(web::utf8_to_gbk(t), two_steps(t)) << testing::PrintToString(t);
    }
}

// Long inputs built from pieces with known results, so refused sequences fall at every
// offset and characters straddle the points where the input is handed to iconv in parts.
struct Piece {
    std::string input;
    Text expected;
};

// pieces must not be empty, or pieces.size() - 1 wraps around; 3000 pieces make the text long
// enough to be passed to the converter in more than one part.
std::pair<std::string, Text> random_text(const std::vector<Piece>& pieces, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::pair<std::string, Text> text;
    for (int i = 0; i < 3000; ++i) {
        const Piece& piece = pieces[pick(random)];
        text.first += piece.input;
        text.second += piece.expected;
    }
    return text;
}

TEST(LongConversion, RefusalsAnywhereInLongInput) {
    const std::vector<Piece> utf8_pieces = {{"a", "a"},
                                            {"\xE4\xB8\xAD", "\xD6\xD0"},
                                            {"\xE2\x82\xAC", "\x80"},
                                            {"\xC3\xA9", "\xA8\xA6"},
                                            {"\xF0\x9F\x98\x80", "?"},
                                            {"\xFF", "?"},
                                            {"\xE4\xB8", "?"},
                                            {"\xED\x95\x9C", "?"}};  // Hangul
    const std::vector<Piece> gbk_pieces = {{"a", "a"},
                                           {"\xD6\xD0", "\xE4\xB8\xAD"},
                                           {"\x80", "\xE2\x82\xAC"},
                                           {"\xFF", "\xEF\xA3\xB5"},
                                           {"\x81\"", "?\""},
                                           {"\xA2\xE3", "?"}};
    // UTF-16 pieces are little-endian code units; the s suffix keeps their zero bytes.
    const std::vector<Piece> utf16_pieces = {{"A\0"s, "A"},
                                             {"\x2D\x4E"s, "\xD6\xD0"},
                                             {"\x3D\xD8\x00\xDE"s, "?"},
                                             {"\x00\xD8\x41\x00"s, "?A"},
                                             {"\x00\xDC"s, "?"}};
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const auto [utf8, gbk] = random_text(utf8_pieces, seed);
        ASSERT_EQ(web::utf8_to_gbk(utf8), gbk);
        ASSERT_EQ(web::utf16_to_multibyte(web::multibyte_to_utf16(utf8), 936), gbk);

        const auto [gbk_in, utf8_out] = random_text(gbk_pieces, seed);
        ASSERT_EQ(web::gbk_to_utf8(gbk_in), utf8_out);

        const auto [units, gbk_out] = random_text(utf16_pieces, seed);
        // bytes_of adds no NUL unit, which relies on a buffer without one being converted whole
        // (see NoNulUnit).
        ASSERT_EQ(web::utf16_to_multibyte(bytes_of(units), 936), gbk_out);
    }
}

TEST(Utf8ToGbk, SameResultOnSeveralThreads) {
    Text page;
    for (int i = 0; i < 2000; ++i) {
        page += "<em>\xE4\xB8\xAD\xE6\x96\x87</em>\xF0\x9F\x98\x80\xFF";
    }
    const Text expected = web::utf8_to_gbk(page);
    // An optional stays empty for a thread that never stored its result, so that case fails too
    // instead of reading as true.
    std::vector<std::optional<bool>> same(4);
    {
        // The jthreads join as this block ends, so every result has been written before the checks
        // below.
        std::vector<std::jthread> threads;
        for (auto& result : same) {
            threads.emplace_back([&page, &expected, &result] {
                bool all = true;
                for (int i = 0; i < 50; ++i) {
                    // After the first mismatch the && stops the remaining conversions in that
                    // thread.
                    all = all && web::utf8_to_gbk(page) == expected &&
                          web::gbk_to_utf8("\xD6\xD0") == "\xE4\xB8\xAD";
                }
                result = all;
            });
        }
    }
    for (const auto& result : same) {
        EXPECT_EQ(result, true);
    }
}

// ---- UTF-16 buffers --------------------------------------------------------------------

TEST(MultibyteToUtf16, BufferKeepsItsNulUnit) {
    // Output is little-endian UTF-16 followed by one NUL unit, so an empty input still gives two
    // zero bytes.
    EXPECT_EQ(web::multibyte_to_utf16("A", 936), (ByteBuffer{0x41, 0, 0, 0}));
    EXPECT_EQ(web::multibyte_to_utf16("", 936), (ByteBuffer{0, 0}));
    EXPECT_EQ(web::multibyte_to_utf16(""), (ByteBuffer{0, 0}));
    EXPECT_EQ(web::multibyte_to_utf16("\xE4\xB8\xAD"), (ByteBuffer{0x2D, 0x4E, 0, 0}));
    EXPECT_EQ(web::multibyte_to_utf16("\xF0\x9F\x98\x80"),
              (ByteBuffer{0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
    EXPECT_EQ(web::multibyte_to_utf16("\xD6\xD0", 936), (ByteBuffer{0x2D, 0x4E, 0, 0}));
    // An invalid UTF-8 byte becomes the replacement character U+FFFD.
    EXPECT_EQ(web::multibyte_to_utf16("\xFF", 65001), (ByteBuffer{0xFD, 0xFF, 0, 0}));
    EXPECT_EQ(web::multibyte_to_utf16("A\0B"s, 936), (ByteBuffer{0x41, 0, 0, 0}));
}

TEST(MultibyteToUtf16, UnsupportedCodePageGivesEmptyBuffer) {
    // An unsupported code page gives an empty buffer, unlike the {0, 0} that an empty supported
    // conversion gives.
    EXPECT_TRUE(web::multibyte_to_utf16("A", 1252).empty());
    EXPECT_TRUE(web::multibyte_to_utf16("", 0).empty());
    EXPECT_TRUE(web::utf16_to_multibyte(ByteBuffer{0x41, 0, 0, 0}, 1252).empty());
    EXPECT_TRUE(web::utf16_to_multibyte(ByteBuffer{0x41, 0, 0, 0}, -1).empty());
}

struct Utf16Case {
    const char* name;
    ByteBuffer buffer;
    int code_page;
    Text expected;
};

class Utf16ToMultibyte : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToMultibyte, Converts) {
    const Utf16Case& c = GetParam();
    EXPECT_EQ(web::utf16_to_multibyte(c.buffer, c.code_page), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16ToMultibyte,
    testing::Values(
        Utf16Case{"Empty", {}, 936, ""}, Utf16Case{"OnlyNul", {0, 0}, 936, ""},
        Utf16Case{"NoNulUnit", {0x2D, 0x4E}, 936, "\xD6\xD0"},
        Utf16Case{"UnitsAfterNulIgnored", {0x41, 0, 0, 0, 0x42, 0}, 936, "A"},
        Utf16Case{"OddLastByteIgnored", {0x41, 0, 0x42}, 65001, "A"},
        Utf16Case{"EuroTo936", {0xAC, 0x20, 0, 0}, 936, "\x80"},
        Utf16Case{"PairTo936IsOneQuestionMark", {0x3D, 0xD8, 0x00, 0xDE, 0, 0}, 936, "?"},
        Utf16Case{"PairToUtf8", {0x3D, 0xD8, 0x00, 0xDE, 0, 0}, 65001, "\xF0\x9F\x98\x80"},
        Utf16Case{"LoneHighTo936", {0x00, 0xD8, 0x41, 0, 0, 0}, 936, "?A"},
        Utf16Case{"LoneHighToUtf8",
                  {0x00, 0xD8, 0x41, 0, 0, 0},
                  65001,
                  "\xEF\xBF\xBD"
                  "A"},
        Utf16Case{"LoneHighAtEndToUtf8", {0x41, 0, 0x00, 0xD8}, 65001, "A\xEF\xBF\xBD"},
        Utf16Case{"SwappedPairToUtf8", {0x00, 0xDE, 0x3D, 0xD8}, 65001, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        Utf16Case{"SwappedPairTo936", {0x00, 0xDE, 0x3D, 0xD8}, 936, "??"},
        Utf16Case{"ReplacementCharTo936", {0xFD, 0xFF}, 936, "?"}),
    test_support::CaseName());

TEST(Utf16ToMultibyte, AnsiCodePageIs936) {
    // Without a code page, utf16_to_multibyte writes 936.
    EXPECT_EQ(web::utf16_to_multibyte(ByteBuffer{0x2D, 0x4E, 0, 0}), "\xD6\xD0");
}

// ---- Base64 ----------------------------------------------------------------------------

struct Base64Case {
    const char* name;
    std::string input;
    Text expected;
};

class Base64 : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64, MatchesRfc4648) {
    EXPECT_EQ(web::base64_encode(bytes_of(GetParam().input)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc4648Vectors, Base64,
    testing::Values(
        Base64Case{"Empty", "", ""}, Base64Case{"f", "f", "Zg=="}, Base64Case{"fo", "fo", "Zm8="},
        Base64Case{"foo", "foo", "Zm9v"}, Base64Case{"foob", "foob", "Zm9vYg=="},
        Base64Case{"fooba", "fooba", "Zm9vYmE="}, Base64Case{"foobar", "foobar", "Zm9vYmFy"},
        Base64Case{"HighBytes", "\xFF\xFE\xFD", "//79"}, Base64Case{"ZeroBytes", "\0\0"s, "AAA="},
        Base64Case{"Utf8Credentials", "user:p\xC3\xA4ss", "dXNlcjpww6Rzcw=="}),
    test_support::CaseName());

TEST(Base64, LongInputHasNoLineBreaks) {
    // 100 bytes make 34 groups of four characters, so 136; the last group holds the one leftover
    // byte and two '=' signs.
    const Text encoded = web::base64_encode(ByteBuffer(100, 0xAB));
    EXPECT_EQ(encoded.size(), 136u);
    EXPECT_EQ(encoded.find_first_of("\r\n"), Text::npos);
    EXPECT_EQ(encoded.substr(encoded.size() - 4), "qw==");  // 100 = 3 * 33 + 1
}

// ---- Time stamps -------------------------------------------------------------------------

// Fixes the clock and the time zone for one test and restores both afterwards.
class FixedClock : public testing::Test {
  protected:
    void SetUp() override {
        // TZ is saved only if it was set, so TearDown can either restore it or remove it again.
        if (const char* tz = std::getenv("TZ")) {
            saved_tz_ = tz;
        }
        use_zone("CST-8");
    }
    void TearDown() override {
        // Clears the fixed clock so later tests read the system clock.
        platform::set_clock(nullptr);
        if (saved_tz_) {
            setenv("TZ", saved_tz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void use_zone(const char* tz) {
        // tzset makes the C library read the new TZ; without it, local-time calls could keep the
        // old zone. POSIX CST-8 means eight hours east of UTC.
        setenv("TZ", tz, 1);
        tzset();
    }
    static void set_time(std::time_t seconds, int milliseconds) {
        // The lambda captures by value, so it stays valid after set_time returns.
        platform::set_clock([=] { return platform::WallClock{seconds, milliseconds}; });
    }

  private:
    std::optional<std::string> saved_tz_;
};

struct StampCase {
    const char* name;
    std::time_t utc_seconds;
    int milliseconds;
    Text thirteen;
    Text ten;
};

class UnixTimeText : public FixedClock, public testing::WithParamInterface<StampCase> {};

TEST_P(UnixTimeText, InUtcPlus8) {
    const StampCase& c = GetParam();
    set_time(c.utc_seconds, c.milliseconds);
    EXPECT_EQ(web::unix_time_text(), c.thirteen);
    EXPECT_EQ(web::unix_time_text(false), c.thirteen);
    // The cases expect the seconds followed by three-digit milliseconds, padded with zeros on the
    // right to 13 characters, and the short form to be the first 10 characters. For example,
    // 631152000 and 123 give 631152000123, padded to 6311520001230, and 6311520001. Year2300 gives
    // 14 characters and is not cut.
    EXPECT_EQ(web::unix_time_text(true), c.ten);
}

// The BeforeBase case shows the rule with a sign: -1 and 500 give -1500, padded to 13 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnixTimeText,
    testing::Values(
        // 2018-08-17 12:00:00 in UTC+8.
        StampCase{"Noon2018", 1534478400, 42, "1534478400042", "1534478400"},
        StampCase{"FiveMilliseconds", 1534478400, 5, "1534478400005", "1534478400"},
        StampCase{"ZeroMilliseconds", 1534478400, 0, "1534478400000", "1534478400"},
        // 1990-01-01 08:00:00: nine digits of seconds.
        StampCase{"NineDigits1990", 631152000, 123, "6311520001230", "6311520001"},
        StampCase{"LastNineDigitSecond", 999999999, 999, "9999999999990", "9999999999"},
        StampCase{"FirstTenDigitSecond", 1000000000, 7, "1000000000007", "1000000000"},
        // 2038-01-19 11:14:07 and the second after, past a signed 32-bit count.
        StampCase{"Last32BitSecond", 2147483647, 1, "2147483647001", "2147483647"},
        StampCase{"Past32Bits", 2147483648, 1, "2147483648001", "2147483648"},
        StampCase{"Year2300", 10413792000, 250, "10413792000250", "1041379200"},
        // The base itself and a second before it.
        StampCase{"AtBase", 0, 0, "0000000000000", "0000000000"},
        StampCase{"BeforeBase", -1, 500, "-150000000000", "-150000000"}),
    test_support::CaseName());

TEST_F(FixedClock, StampFollowsTheLocalZone) {
    // 04:00 UTC is 04:00 local in UTC: eight hours before the base's clock reading.
    use_zone("UTC0");
    // The stamp counts the local clock reading as if it were UTC+8, so in UTC it comes out 28800
    // seconds below the Unix time.
    set_time(1534478400, 42);
    EXPECT_EQ(web::unix_time_text(), "1534449600042");
}

TEST_F(FixedClock, LocalTimeReadsTheFixedClock) {
    set_time(1534478400, 42);
    const platform::LocalTime t = platform::get_local_time();
    // 1534478400 is 04:00 UTC, which reads as 12:00 in the UTC+8 zone set by SetUp.
    EXPECT_EQ((std::vector{t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds}),
              (std::vector{2018, 8, 17, 12, 0, 0, 42}));
    // Milliseconds outside 0..999 carry into the seconds.
    set_time(1534478400, 1500);
    EXPECT_EQ(web::unix_time_text(), "1534478401500");
    set_time(1534478400, -1);
    // -1 ms borrows a second: 1534478399 s plus 999 ms.
    EXPECT_EQ(web::unix_time_text(), "1534478399999");
}

TEST(LocalTime, SystemClockGivesAPlausibleStamp) {
    const Text stamp = web::unix_time_text();
    // Thirteen digits hold for current times only; the table shows the stamp growing to 14
    // characters in 2300.
    ASSERT_EQ(stamp.size(), 13u);
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), Text::npos);
    EXPECT_EQ(web::unix_time_text(true).size(), 10u);
}

}  // namespace
