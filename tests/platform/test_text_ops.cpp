// The runtime's text operations: where they differ from a plain byte search (a byte of
// 0x80 or above always takes the byte after it, and matches count only at character
// starts), their position rules, and the number conversions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include "platform/do_events.h"
#include "platform/text_ops.h"
#include "tests/support/case_name.h"

namespace platform {
namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------------------------
// find_text

struct FindCase {
    const char* name;
    Text text;
    Text sought;
    // One-based byte position the search begins at; the rows start_zero_is_one and
    // start_negative_is_one show that any value below 1 behaves as 1.
    int start;
    bool ignore_case;
    // One-based position of the first match at a character start, or -1 when there is none.
    int expected;
};

class FindTextTest : public ::testing::TestWithParam<FindCase> {};

// Every row of the table below runs through this one check with its own arguments.
TEST_P(FindTextTest, FindsAtCharacterStartsOnly) {
    const FindCase& c = GetParam();
    EXPECT_EQ(find_text(c.text, c.sought, c.start, c.ignore_case), c.expected);
}

// An empty sought matches at the start position only while that position lies inside the text, so
// "abc" from 4 gives -1 and an empty text never matches, even for an empty sought.
INSTANTIATE_TEST_SUITE_P(
    Table, FindTextTest,
    ::testing::Values(
        FindCase{"first", "abcabc", "c", 1, false, 3},
        FindCase{"from_start", "abcabc", "c", 4, false, 6},
        FindCase{"start_at_match", "abcabc", "c", 6, false, 6},
        FindCase{"start_zero_is_one", "abcabc", "a", 0, false, 1},
        FindCase{"start_negative_is_one", "abcabc", "a", -7, false, 1},
        FindCase{"start_beyond_end", "abcabc", "c", 7, false, -1},
        FindCase{"absent", "abcabc", "d", 1, false, -1},
        FindCase{"longer_than_text", "ab", "abc", 1, false, -1},
        FindCase{"case_differs", "aBc", "b", 1, false, -1},
        FindCase{"ignore_case", "aBc", "b", 1, true, 2},
        FindCase{"ignore_case_upper_sought", "xabc", "ABC", 1, true, 2},
        FindCase{"ignore_case_non_letter", "a<EM>", "<em>", 1, true, 2},
        FindCase{"empty_sought", "abc", "", 1, false, 1},
        FindCase{"empty_sought_start_beyond", "abc", "", 4, false, -1},
        FindCase{"empty_text_empty_sought", "", "", 1, false, -1},
        FindCase{"empty_text", "", "a", 1, false, -1},
        // The 'a' after B0 is the second byte of a pair: only the later "ab" counts.
        FindCase{"second_byte_skipped",
                 "\xB0"
                 "abab",
                 "ab", 1, false, 4},
        FindCase{"second_byte_only",
                 "\xB0"
                 "ab",
                 "ab", 1, false, -1},
        // Unlike the character rule, 0x80 leads a pair here.
        FindCase{"x80_leads_a_pair",
                 "\x80"
                 "ab",
                 "ab", 1, false, -1},
        FindCase{"straddling_two_characters", "\xD6\xD0\xD6\xD0", "\xD0\xD6", 1, false, -1},
        FindCase{"double_byte_sought", "a\xD6\xD0", "\xD6\xD0", 1, false, 2},
        FindCase{"lone_lead_byte_at_end", "a\xB0", "\xB0", 1, false, 2},
        // Pairs are counted from the start position: from byte 2 the run pairs up as 2-3.
        FindCase{"run_parity_from_start", "\xB0\xB0\xB0\xB0", "\xB0\xB0", 2, false, 2},
        // After an odd run of high bytes the last one starts a character; after an even
        // run it is the second byte of a pair.
        FindCase{"run_parity_odd_run",
                 "a\xC1\xC1\xC1"
                 "b",
                 "\xC1"
                 "b",
                 1, false, 4},
        FindCase{"run_parity_even_run",
                 "a\xC1\xC1\xC1\xC1"
                 "b",
                 "\xC1"
                 "b",
                 1, false, -1},
        FindCase{"ignore_case_second_byte",
                 "\xC1"
                 "A",
                 "a", 1, true, -1},
        FindCase{"nul_bytes_are_ordinary", "a\0b\0c"s, "\0c"s, 1, false, 4}),
    test_support::CaseName());

// A reference that walks the text character by character and compares at every start.
int walk_find(const Text& text, const Text& sought, int start, bool ignore_case) {
    // Only ASCII upper-case letters fold, so '<', 'M' versus 'm' aside, symbols and bytes 0x80 and
    // above compare exactly; second bytes fold too, yet ignore_case_second_byte still gives -1
    // because matches are tried only at character starts.
    const auto fold = [ignore_case](unsigned char b) {
        return (ignore_case && b >= 'A' && b <= 'Z') ? b - 'A' + 'a' : b;
    };
    // Same clamp as find_text: any start below 1 searches from the first byte.
    if (start < 1) {
        start = 1;
    }
    // A start past the last byte finds nothing whatever is sought: "abc" from 4 gives -1, and an
    // empty text gives -1 from any start.
    if (static_cast<std::size_t>(start) > text.size()) {
        return -1;
    }
    // i is a zero-based character start, and pair counting begins at start - 1. In
    // "\xB0\xB0\xB0\xB0" from 2, byte 2 is taken as a character start, so the "\xB0\xB0" at 2 is
    // found.
    for (std::size_t i = start - 1; i < text.size();) {
        // A candidate that would run past the end fails before any byte is compared, which also
        // covers sought longer than the text.
        bool equal = i + sought.size() <= text.size();
        for (std::size_t j = 0; equal && j < sought.size(); ++j) {
            equal = fold(text[i + j]) == fold(sought[j]);
        }
        if (equal) {
            return static_cast<int>(i) + 1;
        }
        // A byte of 0x80 or above takes the next byte with it, unless it is the last byte; there
        // it stands alone and can itself match, as in lone_lead_byte_at_end.
        i += (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size()) ? 2 : 1;
    }
    return -1;
}

// Draws a length from 0 to max_length and fills it from this alphabet, which mixes both letter
// cases, high bytes and CR LF, so case folding and high-byte runs of both parities come up often.
Text random_text(std::mt19937& random, std::size_t max_length) {
    static const char alphabet[] = {'a', 'A', 'b', '\x80', '\xB0', '\xD6', '\r', '\n'};
    Text text(random() % (max_length + 1), ' ');
    for (char& byte : text) {
        byte = alphabet[random() % sizeof alphabet];
    }
    return text;
}

// Many runs of high bytes of odd and even length: the places a byte search goes wrong.
TEST(FindTextWalk, AgreesWithACharacterByCharacterWalk) {
    // The fixed seed draws the same 20000 cases on every run, so a failing round number can be
    // replayed.
    std::mt19937 random(936);
    for (int round = 0; round < 20000; ++round) {
        const Text text = random_text(random, 24);
        const Text sought = random_text(random, 3);
        // Empty sought strings are skipped here, so the table rows are the only check of that
        // case.
        if (sought.empty()) {
            continue;
        }
        // Starts range from -2 to 25, covering values below 1 and positions past the end of texts
        // of up to 24 bytes.
        const int start = static_cast<int>(random() % 28) - 2;
        const bool ignore_case = random() % 2 == 0;
        // ASSERT stops the test at the first disagreement instead of reporting every later round.
        ASSERT_EQ(find_text(text, sought, start, ignore_case),
                  walk_find(text, sought, start, ignore_case))
            << "round " << round;
    }
}

// ---------------------------------------------------------------------------------------------
// find_text_backward

struct BackwardCase {
    const char* name;
    Text text;
    Text sought;
    // When empty, the test calls the overload without a start, which whole_text shows searches the
    // whole text.
    std::optional<int> start;
    int expected;
};

class FindTextBackwardTest : public ::testing::TestWithParam<BackwardCase> {};

TEST_P(FindTextBackwardTest, FindsLastOccurrenceWithinTheFirstBytes) {
    const BackwardCase& c = GetParam();
    // Picks the overload by whether the row gives a start.
    const int found = c.start ? find_text_backward(c.text, c.sought, *c.start)
                              : find_text_backward(c.text, c.sought);
    EXPECT_EQ(found, c.expected);
}

// A start limits the search to the first start - 1 bytes. With "abcabc", 7 or more keeps the whole
// text and gives 5, 6 gives 2, and 1 or 0 leaves no bytes and gives -1. Overlapping matches count,
// an empty sought gives -1 unlike find_text, and the last 'a' in "a\xB0a" is a second byte, so 1
// is found.
INSTANTIATE_TEST_SUITE_P(
    Table, FindTextBackwardTest,
    ::testing::Values(BackwardCase{"whole_text", "abcabc", "bc", std::nullopt, 5},
                      BackwardCase{"start_after_end", "abcabc", "bc", 100, 5},
                      BackwardCase{"start_end_plus_one", "abcabc", "bc", 7, 5},
                      // "abcab": the later "bc" does not lie wholly within it.
                      BackwardCase{"must_lie_wholly_within", "abcabc", "bc", 6, 2},
                      BackwardCase{"start_one", "abcabc", "a", 1, -1},
                      BackwardCase{"start_zero", "abcabc", "a", 0, -1},
                      BackwardCase{"overlapping_last", "aaa", "aa", std::nullopt, 2},
                      BackwardCase{"crlf", "a\r\nb\r\nc", "\r\n", std::nullopt, 5},
                      BackwardCase{"second_byte_skipped",
                                   "a\xB0"
                                   "a",
                                   "a", std::nullopt, 1},
                      BackwardCase{"empty_sought", "abc", "", std::nullopt, -1},
                      BackwardCase{"empty_text", "", "a", std::nullopt, -1}),
    test_support::CaseName());

// ---------------------------------------------------------------------------------------------
// replace_substring

struct ReplaceCase {
    const char* name;
    Text text;
    Text sought;
    Text replacement;
    // Bytes before this one-based start are copied unchanged; a start past the end returns the
    // text as it is.
    int start;
    // -1 replaces every match, 0 replaces none, and n stops after n replacements.
    int count;
    bool case_sensitive;
    Text expected;
};

class ReplaceSubstringTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceSubstringTest, Replaces) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(
        replace_substring(c.text, c.sought, c.replacement, c.start, c.count, c.case_sensitive),
        c.expected);
}

// Matches are taken left to right without overlap, and scanning resumes after the inserted
// replacement. So "aaa" with "aa" gives "ba", and "aa" with "a" becoming "aa" gives "aaaa" instead
// of rescanning what was inserted.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceSubstringTest,
    ::testing::Values(
        ReplaceCase{"default_ignores_case", "aXbxc", "x", "-", 1, -1, false, "a-b-c"},
        ReplaceCase{"case_sensitive", "aXbxc", "x", "-", 1, -1, true, "aXb-c"},
        ReplaceCase{"count_one", "axbxc", "x", "-", 1, 1, true, "a-bxc"},
        ReplaceCase{"count_zero", "axbxc", "x", "-", 1, 0, true, "axbxc"},
        ReplaceCase{"from_start_copies_before", "axbxc", "x", "-", 3, -1, true, "axb-c"},
        ReplaceCase{"start_below_one", "axbxc", "x", "-", -3, -1, true, "a-b-c"},
        ReplaceCase{"start_beyond_end", "axbxc", "x", "-", 6, -1, true, "axbxc"},
        ReplaceCase{"replacement_not_rescanned", "aa", "a", "aa", 1, -1, true, "aaaa"},
        ReplaceCase{"no_overlap", "aaa", "aa", "b", 1, -1, true, "ba"},
        ReplaceCase{"remove", "<!--red_beg-->x<!--RED_BEG-->y", "<!--red_beg-->", "", 1, -1, false,
                    "xy"},
        ReplaceCase{"second_byte_skipped",
                    "\xB0"
                    "ab",
                    "ab", "X", 1, -1, true,
                    "\xB0"
                    "ab"},
        ReplaceCase{"empty_sought", "abc", "", "X", 1, -1, true, "abc"},
        ReplaceCase{"empty_text", "", "a", "X", 1, -1, true, ""},
        ReplaceCase{"whole_text", "abc", "abc", "", 1, -1, true, ""}),
    test_support::CaseName());

// The defaults ignore case, replace all matches and insert nothing, so both spellings vanish and
// only the space between them is left.
TEST(ReplaceSubstring, DefaultsReplaceEveryOccurrenceWithNothing) {
    EXPECT_EQ(replace_substring("Kelbrit kelbrit", "KELBRIT"), " ");
}

// ---------------------------------------------------------------------------------------------
// split_text

struct SplitCase {
    const char* name;
    Text text;
    Text delimiter;
    TextList expected;
};

class SplitTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, Splits) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(split_text(c.text, c.delimiter), c.expected);
}

// A trailing delimiter ends the last piece without adding an empty one, while leading and doubled
// delimiters keep their empty pieces: "," gives one empty piece and ",," gives two. An empty
// delimiter yields the whole text as one piece, and matching is case sensitive.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitTextTest,
    ::testing::Values(SplitCase{"plain", "a,b,c", ",", {"a", "b", "c"}},
                      SplitCase{"empty_between_kept_final_dropped", "a,,b,", ",", {"a", "", "b"}},
                      SplitCase{"leading_delimiter", ",a", ",", {"", "a"}},
                      SplitCase{"only_delimiter", ",", ",", {""}},
                      SplitCase{"two_delimiters", ",,", ",", {"", ""}},
                      SplitCase{"empty_text", "", ",", {}},
                      SplitCase{"empty_delimiter", "a,b", "", {"a,b"}},
                      SplitCase{"no_delimiter", "abc", ",", {"abc"}},
                      SplitCase{"long_delimiter", "a||b||", "||", {"a", "b"}},
                      SplitCase{"case_sensitive", "aXbxc", "x", {"aXb", "c"}},
                      // B0 2C is one character: that comma is no delimiter.
                      SplitCase{"second_byte_skipped", "\xB0,a,b", ",", {"\xB0,a", "b"}}),
    test_support::CaseName());

// ---------------------------------------------------------------------------------------------
// Cutting

TEST(TextCutting, LeftRightMiddleClampToTheText) {
    EXPECT_EQ(text_left("abc", 2), "ab");
    EXPECT_EQ(text_left("abc", 9), "abc");
    EXPECT_EQ(text_left("abc", 0), "");
    EXPECT_EQ(text_left("abc", -1), "");
    EXPECT_EQ(text_right("abc", 2), "bc");
    EXPECT_EQ(text_right("abc", 9), "abc");
    EXPECT_EQ(text_right("abc", -1), "");
    // The start is one-based: from 2, taking 3 gives bytes 2 to 4. A length running past the end
    // stops there, and a start of 0, a start past the end or a length of 0 gives nothing.
    EXPECT_EQ(text_middle("abcde", 2, 3), "bcd");
    EXPECT_EQ(text_middle("abcde", 4, 9), "de");
    EXPECT_EQ(text_middle("abcde", 0, 2), "");
    EXPECT_EQ(text_middle("abcde", 6, 1), "");
    EXPECT_EQ(text_middle("abcde", 2, 0), "");
    // Lengths count bytes: a pair adds two and an embedded NUL counts like any other byte.
    EXPECT_EQ(text_length("a\xD6\xD0"), 3);
    EXPECT_EQ(text_length("a\0b"s), 3);
    EXPECT_EQ(text_length(""), 0);
}

// ---------------------------------------------------------------------------------------------
// to_lower and trim_both

TEST(ToLower, LowersAsciiLettersOutsidePairsOnly) {
    // Only ASCII letters change; '-' and other symbols stay.
    EXPECT_EQ(to_lower("AbC-Z"), "abc-z");
    // 0x41 after C1 is the second byte of a character and stays.
    EXPECT_EQ(to_lower("\xC1"
                       "AB"),
              "\xC1"
              "Ab");
    // A high byte at the end has no second byte to take, and the 'A' before it is still lowered.
    EXPECT_EQ(to_lower("A\xC1"), "a\xC1");
}

struct TrimCase {
    const char* name;
    Text text;
    Text expected;
};

class TrimBothTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimBothTest, Trims) {
    EXPECT_EQ(trim_both(GetParam().text), GetParam().expected);
}

// Only ASCII spaces and the two-byte full-width space are removed, at character starts at either
// end, and runs of them mixed in any order go too. Tabs, CR and LF stay.
INSTANTIATE_TEST_SUITE_P(
    Table, TrimBothTest,
    ::testing::Values(TrimCase{"ascii_spaces", "  a b  ", "a b"},
                      TrimCase{"full_width_spaces", "\xA1\xA1 a\xA1\xA1 ", "a"},
                      TrimCase{"other_white_space_stays", "\ta\r\n", "\ta\r\n"},
                      TrimCase{"only_spaces", " \xA1\xA1 ", ""}, TrimCase{"empty", "", ""},
                      // The space is the second byte of B0 20, not a space.
                      TrimCase{"space_inside_pair", "\xB0 ", "\xB0 "},
                      // B0 A1 is a pair, so the last A1 is no full-width space.
                      TrimCase{"a1_pair_misaligned", "\xB0\xA1\xA1", "\xB0\xA1\xA1"}),
    test_support::CaseName());

// ---------------------------------------------------------------------------------------------
// Numbers

struct ToIntCase {
    const char* name;
    Text text;
    std::int32_t expected;
};

class ToIntTest : public ::testing::TestWithParam<ToIntCase> {};

// to_int reads a number at the front and ignores whatever follows it, so "7.9" reads as 7 and
// "36abc" as 36.
TEST_P(ToIntTest, ReadsLeadingNumber) {
    EXPECT_EQ(to_int(GetParam().text), GetParam().expected);
}

// Values out of range saturate at these bounds instead of wrapping; very_long shows this also
// holds far past 64-bit range.
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// Leading white space, including tab, CR, LF and the full-width space, is skipped, but nothing may
// come between the sign and the digits, so "- 5" reads 0. Full-width digits and minus read like
// their ASCII forms, and text with no number reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ToIntTest,
    ::testing::Values(
        ToIntCase{"decimal_point_stops", "7.9", 7}, ToIntCase{"negative", "-36", -36},
        ToIntCase{"plus", "+36", 36}, ToIntCase{"letters", "abc", 0}, ToIntCase{"empty", "", 0},
        ToIntCase{"zero", "0", 0}, ToIntCase{"letters_after", "36abc", 36},
        // Full-width three and six.
        ToIntCase{"full_width_digits", "\xA3\xB3\xA3\xB6", 36},
        ToIntCase{"leading_white_space", " \t\r\n12x", 12}, ToIntCase{"sign_then_space", "- 5", 0},
        // Full-width minus, one, two.
        ToIntCase{"full_width", "\xA3\xAD\xA3\xB1\xA3\xB2", -12},
        // Full-width space, then a full-width three and six.
        ToIntCase{"full_width_space", "\xA1\xA1\xA3\xB3\xA3\xB6", 36},
        ToIntCase{"max", "2147483647", kIntMax}, ToIntCase{"above_max", "2147483648", kIntMax},
        ToIntCase{"min", "-2147483648", kIntMin}, ToIntCase{"below_min", "-2147483649", kIntMin},
        ToIntCase{"very_long", "99999999999999999999999999", kIntMax}),
    test_support::CaseName());

// The integer overload prints the lowest 64-bit value in full.
TEST(ToText, FormatsNumbers) {
    EXPECT_EQ(to_text(0), "0");
    EXPECT_EQ(to_text(-36), "-36");
    EXPECT_EQ(to_text(-9223372036854775807LL - 1), "-9223372036854775808");
    // Doubles print without trailing zeros or a point when whole.
    EXPECT_EQ(to_text(3.0), "3");
    EXPECT_EQ(to_text(66.67), "66.67");
    EXPECT_EQ(to_text(-0.25), "-0.25");
    // 1/3 keeps thirteen digits after the point, and 1e20 switches to exponent form.
    EXPECT_EQ(to_text(1.0 / 3.0), "0.3333333333333");
    EXPECT_EQ(to_text(1e20), "1e+20");
}

TEST(ByteBuffers, ConvertAndCut) {
    // Converting a buffer to text stops at its first zero byte, while to_byte_buffer keeps
    // embedded NULs.
    EXPECT_EQ(to_text(ByteBuffer{'a', 'b', 0, 'c'}), "ab");
    EXPECT_EQ(to_text(ByteBuffer{'a', 0xD6, 0xD0}), "a\xD6\xD0");
    EXPECT_EQ(to_text(ByteBuffer{}), "");
    EXPECT_EQ(to_byte_buffer("a\0b"s), (ByteBuffer{'a', 0, 'b'}));
    EXPECT_EQ(byte_buffer_length(ByteBuffer{1, 2, 3}), 3);
    EXPECT_EQ(byte_buffer_length(ByteBuffer{}), 0);
    EXPECT_EQ(zero_byte_buffer(3), (ByteBuffer{0, 0, 0}));
    EXPECT_TRUE(zero_byte_buffer(0).empty());
    // Sizes of zero or below give empty buffers and blank texts rather than failing.
    EXPECT_TRUE(zero_byte_buffer(-4).empty());
    EXPECT_EQ(byte_buffer_left(ByteBuffer{1, 2, 3}, 2), (ByteBuffer{1, 2}));
    EXPECT_EQ(byte_buffer_left(ByteBuffer{1, 2, 3}, 9), (ByteBuffer{1, 2, 3}));
    EXPECT_TRUE(byte_buffer_left(ByteBuffer{1, 2, 3}, 0).empty());
    EXPECT_EQ(blank_text(3), "   ");
    EXPECT_EQ(blank_text(0), "");
    EXPECT_EQ(blank_text(-1), "");
}

// ---------------------------------------------------------------------------------------------
// Large input

TEST(LargeText, TenMegabytesScanInOnePass) {
    // Ten million high bytes: every candidate sits in one long run, the case where a
    // scan that walked back from each candidate would go quadratic.
    Text text(10'000'000, '\xB0');
    // The run before "ab" is even, so its last byte is the second byte of a pair. 'a' starts a
    // character at 10,000,001, and "\xB0a" never matches at a character start.
    text += "ab";
    EXPECT_EQ(find_text(text,
                        "\xB0"
                        "a"),
              -1);
    EXPECT_EQ(find_text(text, "ab"), 10'000'001);
    // The last pair starting at a character start covers bytes 9,999,999 and 10,000,000.
    EXPECT_EQ(find_text_backward(text, "\xB0\xB0"), 9'999'999);
    EXPECT_EQ(split_text(text, "a"), (TextList{Text(10'000'000, '\xB0'), "b"}));
    // Every pair in the run is removed, leaving only "ab".
    EXPECT_EQ(replace_substring(text, "\xB0\xB0", "").size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// do_events

TEST(DoEvents, CallsTheInstalledPumpUntilRemoved) {
    do_events();  // no pump: nothing happens
    int calls = 0;
    set_do_events_pump([&calls] { ++calls; });
    do_events();
    do_events();
    // Installing an empty function removes the pump, so the third call is not counted.
    set_do_events_pump({});
    do_events();
    EXPECT_EQ(calls, 2);
}

// A pump installed and removed on one thread while another calls do_events in a loop must still be
// reached at least ten times. Once removed, no further call may reach it.
TEST(DoEvents, PumpMayBeSwappedWhileAnotherThreadPumps) {
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::thread pumping([&] {
        while (!stop.load()) {
            do_events();
        }
    });
    // Swaps go on until the other thread has run the pump between them a few times: a
    // thread that started late would otherwise leave nothing to overlap.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // At least 2000 swaps run, then more until ten calls are seen or 30 seconds pass.
    for (int i = 0; i < 2000 || (calls.load() < 10 && std::chrono::steady_clock::now() < deadline);
         ++i) {
        set_do_events_pump([&calls] { calls.fetch_add(1); });
        set_do_events_pump({});
    }
    stop = true;
    pumping.join();
    EXPECT_GE(calls.load(), 10);
    // With the pumping thread joined and the pump removed, one more call must leave the count
    // unchanged.
    set_do_events_pump({});
    const int after = calls.load();
    do_events();
    EXPECT_EQ(calls.load(), after);
}

}  // namespace
}  // namespace platform
