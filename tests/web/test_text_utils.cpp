// Text and list helpers: the character rule, the marker operations, extraction with its
// overlapping items and length limit, the stable sort and de-duplication.
#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <optional>
#include <random>
#include <string>

#include "platform/do_events.h"
#include "platform/text_ops.h"
#include "tests/support/case_name.h"
#include "web/text_utils.h"

namespace web {
namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------------------------
// The character rule

struct CharacterCase {
    const char* name;
    Text text;
    // The expected pieces in order. Their count is also what split_characters must return and what
    // char_count must give for the same text.
    TextList characters;
};

class CharacterRuleTest : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(CharacterRuleTest, SplitsCountsAndJoinsBack) {
    const CharacterCase& c = GetParam();
    TextList characters{"left over"};  // the output list is emptied first
    EXPECT_EQ(split_characters(c.text, characters), static_cast<int>(c.characters.size()));
    EXPECT_EQ(characters, c.characters);
    EXPECT_EQ(char_count(c.text), static_cast<int>(c.characters.size()));
    Text joined;
    for (const Text& character : characters) {
        joined += character;
    }
    // Concatenating the pieces must give back the input byte for byte, so a split may neither drop
    // nor add bytes, NUL bytes included.
    EXPECT_EQ(joined, c.text);
}

// CR pairs with a following LF only in that order. A byte from 0x81 up takes the next byte as its
// trail whatever it is, even CR, a letter or NUL. A 0x80 byte stands alone, and a lead byte at the
// end of the text stays a one-byte piece. In "ff_run" the first two bytes pair and the third is
// left over.
INSTANTIATE_TEST_SUITE_P(
    Table, CharacterRuleTest,
    ::testing::Values(CharacterCase{"empty", "", {}},
                      CharacterCase{"crlf_is_one", "a\r\nb", {"a", "\r\n", "b"}},
                      CharacterCase{"lf_cr_is_two", "\n\r", {"\n", "\r"}},
                      CharacterCase{"cr_letter_is_two", "\ra", {"\r", "a"}},
                      CharacterCase{"cr_cr_lf", "\r\r\n", {"\r", "\r\n"}},
                      CharacterCase{"lone_lead_byte", "\xB0", {"\xB0"}},
                      CharacterCase{"lead_byte_at_end", "a\xB0", {"a", "\xB0"}},
                      CharacterCase{"lead_byte_takes_cr", "\xB0\r\n", {"\xB0\r", "\n"}},
                      CharacterCase{"lead_byte_takes_letter",
                                    "\xB0"
                                    "ab",
                                    {"\xB0"
                                     "a",
                                     "b"}},
                      CharacterCase{"x80_is_single",
                                    "\x80"
                                    "a",
                                    {"\x80", "a"}},
                      CharacterCase{"x81_leads",
                                    "\x81"
                                    "a",
                                    {"\x81"
                                     "a"}},
                      CharacterCase{"ff_run", "\xFF\xFF\xFF", {"\xFF\xFF", "\xFF"}},
                      CharacterCase{"chinese", "\xD6\xD0\xCE\xC4", {"\xD6\xD0", "\xCE\xC4"}},
                      CharacterCase{"nul_bytes", "a\0\xB0\0"s, {"a", "\0"s, "\xB0\0"s}}),
    test_support::CaseName());

TEST(CharacterRule, TenMegabyteText) {
    // Pairs, CR LF and single bytes mixed, five bytes to three characters.
    Text unit = "\xD6\xD0\r\na";
    Text text;
    for (int i = 0; i < 2'000'000; ++i) {
        text += unit;
    }
    TextList characters;
    // Each five-byte unit gives three pieces (the pair, CR LF and the letter), so 2,000,000 units
    // give 6,000,000; index 3 is the first piece of the second unit.
    EXPECT_EQ(split_characters(text, characters), 6'000'000);
    EXPECT_EQ(char_count(text), 6'000'000);
    EXPECT_EQ(characters[3], "\xD6\xD0");
    EXPECT_EQ(characters.back(), "a");
}

// ---------------------------------------------------------------------------------------------
// text_between

// "#引号" and a double quote in code page 936.
const Text kQuoteWord = "#\xD2\xFD\xBA\xC5";

struct BetweenCase {
    const char* name;
    Text text;
    Text left;
    Text right;
    // The 1-based byte position where the search for the left marker begins; the "start_below_one"
    // case shows that values below 1 act as 1.
    int start;
    bool ignore_case;
    Text expected;
};

class TextBetweenTest : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, TakesTheTextBetweenMarkers) {
    const BetweenCase& c = GetParam();
    // The result is the bytes after the first left marker found from start, up to the next right
    // marker after it, or empty when either marker is missing.
    EXPECT_EQ(text_between(c.text, c.left, c.right, c.start, c.ignore_case), c.expected);
}

// "right_searched_after_left" shows that a right marker before the left one is passed over. A
// start past the end, an empty marker, or markers differing in case without ignore_case all give
// empty. In the quote-word cases the word stands for a double quote inside the markers, so the
// literal word in the text is not matched. In "text_cut_inside_pair" a lead byte ending the text
// still matches as a one-byte marker.
INSTANTIATE_TEST_SUITE_P(
    Table, TextBetweenTest,
    ::testing::Values(
        BetweenCase{"plain", "x[ab]y", "[", "]", 1, false, "ab"},
        BetweenCase{"cookie", "Set-Cookie: id=1; path=/", "Set-Cookie:", ";", 1, false, " id=1"},
        BetweenCase{"host", "https://a.example/x/y", "https://", "/", 1, false, "a.example"},
        BetweenCase{"left_absent", "xab]y", "[", "]", 1, false, ""},
        BetweenCase{"right_absent_after_left", "]x[ab", "[", "]", 1, false, ""},
        BetweenCase{"right_searched_after_left", "]a[b]", "[", "]", 1, false, "b"},
        BetweenCase{"adjacent", "x[]y", "[", "]", 1, false, ""},
        BetweenCase{"start_skips_first", "[a][b]", "[", "]", 2, false, "b"},
        BetweenCase{"start_below_one", "[a][b]", "[", "]", -4, false, "a"},
        BetweenCase{"start_beyond_end", "[a]", "[", "]", 9, false, ""},
        BetweenCase{"case_differs", "<EM>x</em>", "<em>", "</em>", 1, false, ""},
        BetweenCase{"ignore_case", "<EM>x</em>", "<em>", "</EM>", 1, true, "x"},
        BetweenCase{"quote_word_both", "a=\"v\" b", "=" + kQuoteWord, kQuoteWord, 1, false, "v"},
        BetweenCase{"quote_word_not_literal", "=" + kQuoteWord + "v", "=" + kQuoteWord, "v", 1,
                    false, ""},
        // The '[' after B0 is the second byte of a character.
        BetweenCase{"marker_in_second_byte", "\xB0[a]", "[", "]", 1, false, ""},
        BetweenCase{"empty_left", "[a]", "", "]", 1, false, ""},
        BetweenCase{"empty_right", "[a]", "[", "", 1, false, ""},
        BetweenCase{"text_cut_inside_pair", "[a]\xB0", "[", "\xB0", 1, false, "a]"}),
    test_support::CaseName());

// ---------------------------------------------------------------------------------------------
// text_left_of and text_after_last

struct LeftOfCase {
    const char* name;
    Text text;
    Text marker;
    // The 1-based position where the marker search begins; the result runs from the first byte of
    // the text up to the marker found.
    int start;
    Text expected;
};

class TextLeftOfTest : public ::testing::TestWithParam<LeftOfCase> {};

TEST_P(TextLeftOfTest, TakesBytesFromTheFirstByte) {
    const LeftOfCase& c = GetParam();
    EXPECT_EQ(text_left_of(c.text, c.marker, c.start), c.expected);
}

// With start 3 in "a:b:c" the search passes the colon at byte 2 and finds the one at byte 4,
// giving "a:b". A missing or empty marker, or one sitting in the trail byte of a pair, gives
// empty.
INSTANTIATE_TEST_SUITE_P(
    Table, TextLeftOfTest,
    ::testing::Values(LeftOfCase{"header_name", "Content-Type: text/html", ": ", 1, "Content-Type"},
                      LeftOfCase{"marker_first", ": x", ": ", 1, ""},
                      LeftOfCase{"absent", "abc", ":", 1, ""},
                      LeftOfCase{"start_past_first", "a:b:c", ":", 3, "a:b"},
                      LeftOfCase{"start_below_one", "a:b:c", ":", -1, "a"},
                      LeftOfCase{"marker_in_second_byte", "\xB0:a", ":", 1, ""},
                      LeftOfCase{"empty_marker", "abc", "", 1, ""}),
    test_support::CaseName());

struct AfterLastCase {
    const char* name;
    Text text;
    Text marker;
    // When empty, the overload without a start argument is called; a value is passed on as start.
    std::optional<int> start;
    Text expected;
};

class TextAfterLastTest : public ::testing::TestWithParam<AfterLastCase> {};

TEST_P(TextAfterLastTest, TakesEverythingAfterTheLastMarker) {
    const AfterLastCase& c = GetParam();
    const Text result =
        c.start ? text_after_last(c.text, c.marker, *c.start) : text_after_last(c.text, c.marker);
    EXPECT_EQ(result, c.expected);
}

// Without a start the whole text is searched. In "marker_in_second_byte" the comma after 0xB0 is a
// trail byte, so the last real comma is byte 2 and the result is the bytes after it. A start of 1
// or 0, a missing or empty marker, or a marker that ends the text all give empty.
INSTANTIATE_TEST_SUITE_P(
    Table, TextAfterLastTest,
    ::testing::Values(
        AfterLastCase{"relay_answer", "ok\r\nhead\r\na||b", "\r\n", std::nullopt, "a||b"},
        AfterLastCase{"absent", "abc", "\r\n", std::nullopt, ""},
        AfterLastCase{"marker_ends_text", "abc\r\n", "\r\n", std::nullopt, ""},
        // Within "a,b": the last comma is byte 2.
        AfterLastCase{"start_limits_search", "a,b,c", ",", 4, "b,c"},
        AfterLastCase{"start_one", "a,b,c", ",", 1, ""},
        AfterLastCase{"start_zero", "a,b,c", ",", 0, ""},
        AfterLastCase{"marker_in_second_byte", "a,\xB0,b", ",", std::nullopt, "\xB0,b"},
        AfterLastCase{"empty_marker", "abc", "", std::nullopt, ""}),
    test_support::CaseName());

// ---------------------------------------------------------------------------------------------
// extract_all_between

struct ExtractCase {
    const char* name;
    Text text;
    Text left;
    Text right;
    // Holds the start, limit, case rule, prefix, suffix and whether each marker is kept; the cases
    // written with {} use a default-constructed value.
    ExtractOptions options;
    TextList expected;
};

class ExtractAllBetweenTest : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractAllBetweenTest, Extracts) {
    const ExtractCase& c = GetParam();
    // Prefilled so the test also checks that the list is emptied before items are added; the
    // return value must equal the number of items.
    TextList items{"left over"};
    EXPECT_EQ(extract_all_between(c.text, c.left, c.right, items, c.options),
              static_cast<int>(c.expected.size()));
    EXPECT_EQ(items, c.expected);
}

// Sets only the length limit; the other options keep their defaults.
ExtractOptions with_max(int max_length) {
    ExtractOptions options;
    options.max_length = max_length;
    return options;
}

// Keeps both markers and wraps the item in parentheses, so the limit is measured on the decorated
// item.
ExtractOptions decorated(int max_length) {
    ExtractOptions options;
    options.max_length = max_length;
    options.prefix = "(";
    options.suffix = ")";
    options.keep_left_marker = true;
    options.keep_right_marker = true;
    return options;
}

// Sets the 1-based start and the case rule; the limit keeps its default.
ExtractOptions from(int start, bool ignore_case = false) {
    ExtractOptions options;
    options.start = start;
    options.ignore_case = ignore_case;
    return options;
}

// Each item ends at the first right marker after its left marker. The next search starts right
// after that left marker, not after the right one, so nested left markers each give an item ending
// at the same right marker. The limit is strict: "abcd" (4 bytes) passes a limit of 5 and "abcde"
// does not. A limit of 0 means no limit, and a negative limit drops every item. A left marker with
// no right marker after it ends the extraction.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtractAllBetweenTest,
    ::testing::Values(
        ExtractCase{"two_phrases_in_order",
                    "x<em>one</em>y<em>two</em>z",
                    "<em>",
                    "</em>",
                    {},
                    {"one", "two"}},
        ExtractCase{"overlapping", "<em>a<em>b</em>", "<em>", "</em>", {}, {"a<em>b", "b"}},
        ExtractCase{"three_overlapping",
                    "<em>a<em>b<em>c</em>d</em>",
                    "<em>",
                    "</em>",
                    {},
                    {"a<em>b<em>c", "b<em>c", "c"}},
        ExtractCase{"adjacent_gives_empty_item", "<em></em>", "<em>", "</em>", {}, {""}},
        ExtractCase{"unclosed_last_stops", "<em>a</em><em>b", "<em>", "</em>", {}, {"a"}},
        ExtractCase{"no_markers", "plain text", "<em>", "</em>", {}, {}},
        ExtractCase{"same_markers", "|a|b|", "|", "|", {}, {"a", "b"}},
        ExtractCase{"max_length_is_exclusive",
                    "<em>abcd</em><em>abcde</em>",
                    "<em>",
                    "</em>",
                    with_max(5),
                    {"abcd"}},
        ExtractCase{
            "negative_max_length_keeps_nothing", "<em>a</em>", "<em>", "</em>", with_max(-1), {}},
        ExtractCase{"markers_prefix_suffix_in_order",
                    "<em>a</em>",
                    "<em>",
                    "</em>",
                    decorated(0),
                    {"<em>(a)</em>"}},
        // "<em>(ab)</em>" is 13 bytes: kept below 14, dropped at 13.
        ExtractCase{"max_length_counts_decoration",
                    "<em>ab</em>",
                    "<em>",
                    "</em>",
                    decorated(14),
                    {"<em>(ab)</em>"}},
        ExtractCase{
            "max_length_counts_decoration_drop", "<em>ab</em>", "<em>", "</em>", decorated(13), {}},
        ExtractCase{"start_skips_first", "<em>a</em><em>b</em>", "<em>", "</em>", from(2), {"b"}},
        ExtractCase{"start_below_one", "<em>a</em>", "<em>", "</em>", from(-3), {"a"}},
        ExtractCase{"ignore_case", "<EM>a</Em>", "<em>", "</em>", from(1, true), {"a"}},
        ExtractCase{"case_sensitive_by_default", "<EM>a</em>", "<em>", "</em>", {}, {}},
        // B0 3C is one character: that '<' starts no marker.
        ExtractCase{
            "marker_in_second_byte", "\xB0<em>a</em><em>b</em>", "<em>", "</em>", {}, {"b"}},
        ExtractCase{"chinese_phrase",
                    "<em>\xD6\xD0\xCE\xC4</em>",
                    "<em>",
                    "</em>",
                    {},
                    {"\xD6\xD0\xCE\xC4"}},
        ExtractCase{"empty_left_marker", "<em>a</em>", "", "</em>", {}, {}},
        ExtractCase{"empty_right_marker", "<em>a</em>", "<em>", "", {}, {}}),
    test_support::CaseName());

TEST(ExtractAllBetween, PumpsThreeTimesAfterEveryPieceKeptOrNot) {
    int calls = 0;
    platform::set_do_events_pump([&calls] { ++calls; });
    TextList items;
    // Two pieces (one dropped by the limit), then an unclosed marker: no pumping at the stop.
    extract_all_between("<em>a</em><em>long one</em><em>", "<em>", "</em>", items, with_max(3));
    // Cleared before the checks, because the pump captures the local count by reference and must
    // not outlive this test.
    platform::set_do_events_pump({});
    EXPECT_EQ(items, TextList{"a"});
    EXPECT_EQ(calls, 6);
}

// The items a plain loop of find_text calls gives, as extraction is defined.
TextList reference_extract(const Text& text, const Text& left, const Text& right,
                           const ExtractOptions& options) {
    TextList items;
    // Positions are 1-based, so an item starts at zero-based pos - 1. For "<em>a<em>b</em>" the
    // first left marker is at 1, pos becomes 5, the right marker is at 11 and the item is
    // "a<em>b". The next search starts at 5, finds the left marker at 6 and yields "b".
    int pos = std::max(options.start, 1);
    while (true) {
        const int p = platform::find_text(text, left, pos, options.ignore_case);
        if (p == -1) {
            break;
        }
        pos = p + static_cast<int>(left.size());
        const int q = platform::find_text(text, right, pos, options.ignore_case);
        if (q == -1) {
            break;
        }
        const Text item = text.substr(pos - 1, q - pos);
        // A limit of 0 means no limit. Otherwise the item must be strictly shorter than the limit,
        // which drops everything when the limit is negative.
        if (options.max_length == 0 || static_cast<int>(item.size()) < options.max_length) {
            items.push_back(item);
        }
    }
    return items;
}

// Overlapping items reuse the right marker already found; high-byte runs of either parity
// check that the reuse never changes which right marker a fresh search would find.
TEST(ExtractAllBetween, AgreesWithAPlainLoopOfSearches) {
    // A fixed seed makes every failing round repeatable.
    std::mt19937 random(2024);
    // Lead bytes 0xB0 and 0xD6 sit beside the single byte 0x80, so pairs form at varying offsets
    // and marker bytes can land in trail position.
    static const char alphabet[] = {'<', '>', 'a', '\xB0', '\xD6', '\x80'};
    const auto make = [&](std::size_t max_length) {
        Text text(random() % (max_length + 1), ' ');
        for (char& byte : text) {
            byte = alphabet[random() % sizeof alphabet];
        }
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const Text text = make(30);
        const Text left = make(2);
        const Text right = make(2);
        // Empty markers are left to the table cases, where they give no items.
        if (left.empty() || right.empty()) {
            continue;
        }
        ExtractOptions options;
        // Starts 0 to 3 include values below 1, and limits 0 to 5 include 0, which means no limit.
        options.start = static_cast<int>(random() % 4);
        options.max_length = static_cast<int>(random() % 6);
        TextList items;
        extract_all_between(text, left, right, items, options);
        ASSERT_EQ(items, reference_extract(text, left, right, options)) << "round " << round;
    }
}

TEST(ExtractAllBetween, LongRunOfUnclosedMarkersUnderALimit) {
    // 250,000 left markers share one right marker: each overlapping item is long, so the
    // limit drops all but the last few. The right marker must not be searched for again
    // from every left marker.
    Text text;
    for (int i = 0; i < 250'000; ++i) {
        text += "<em>";
    }
    text += "x</em>";
    TextList items;
    // An item behind k left markers has 4k + 1 bytes, so under the limit of 10 only k = 2, 1 and 0
    // survive: 9, 5 and 1 bytes.
    EXPECT_EQ(extract_all_between(text, "<em>", "</em>", items, with_max(10)), 3);
    EXPECT_EQ(items, (TextList{"<em><em>x", "<em>x", "x"}));
}

TEST(ExtractAllBetween, TenMegabytePage) {
    Text page;
    const Text block = "<div>\xD6\xD0\xCE\xC4 <em>\xD6\xD0\xCE\xC4</em> text</div>\r\n";
    while (page.size() < 10'000'000) {
        page += block;
    }
    TextList items;
    const int count = extract_all_between(page, "<em>", "</em>", items);
    // The page holds whole blocks only, each with one em pair, so the item count is the exact
    // quotient of the two sizes.
    EXPECT_EQ(count, static_cast<int>(page.size() / block.size()));
    EXPECT_EQ(items.front(), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(items.back(), "\xD6\xD0\xCE\xC4");
}

TEST(ExtractAllBetween, PageBeyondTheLargestPosition) {
    // A page of more than 2 GiB: what lies past the last int position is out of reach,
    // and the extraction stops before it instead of going astray.
    constexpr std::size_t kLast = static_cast<std::size_t>(INT_MAX);
    Text page;
    try {
        // Allocates INT_MAX + 64 bytes; without that much memory the test is skipped.
        page.assign(kLast + 64, 'a');
    } catch (const std::bad_alloc&) {
        GTEST_SKIP() << "no memory for a page of more than 2 GiB";
    }
    page.replace(0, 10, "<em>x</em>");
    // Zero-based kLast - 6 is 1-based INT_MAX - 5. There "<em>" ends at INT_MAX - 2, "y" sits at
    // INT_MAX - 1, and only the first byte of "</em>" is at INT_MAX.
    page.replace(kLast - 6, 10, "<em>y</em>");  // straddles the last reachable byte
    page.replace(kLast + 8, 10, "<em>z</em>");
    EXPECT_EQ(platform::find_text(page, "y</em>"), -1);
    EXPECT_EQ(platform::find_text(page, "<em>z"), -1);
    EXPECT_EQ(platform::find_text(page, "<em>y"), INT_MAX - 5);
    EXPECT_EQ(platform::find_text_backward(page, "<em>"), INT_MAX - 5);
    // The result is everything after the last reachable left marker, including the bytes beyond
    // INT_MAX; it begins at zero-based kLast - 2.
    EXPECT_EQ(text_after_last(page, "<em>"), page.substr(kLast - 2));
    TextList items;
    // Only "x" comes out: the right marker after "y" is out of reach, and "z" lies wholly beyond
    // it.
    EXPECT_EQ(extract_all_between(page, "<em>", "</em>", items), 1);
    EXPECT_EQ(items, TextList{"x"});
}

// ---------------------------------------------------------------------------------------------
// Sorting, de-duplication, look-up

TEST(SortByByteLength, IsStableAndCountsBytes) {
    // Two double-byte characters (4 bytes) sort after three ASCII letters.
    TextList list{"bb", "\xD6\xD0\xCE\xC4", "a", "abc", "cc", "d", ""};
    // The sort is stable: equal lengths keep their input order, so "a" stays before "d" and "bb"
    // before "cc".
    sort_by_byte_length(list);
    EXPECT_EQ(list, (TextList{"", "a", "d", "bb", "cc", "abc", "\xD6\xD0\xCE\xC4"}));
}

TEST(DedupeArray, KeepsFirstOccurrencesInOrder) {
    TextList texts{"a", "b", "a", "c", "b"};
    // Returns the number of items left. The comparison is byte-exact, so "A" and "a" count as
    // different items.
    EXPECT_EQ(dedupe_array(texts), 3);
    EXPECT_EQ(texts, (TextList{"a", "b", "c"}));

    TextList cased{"A", "a", "A"};
    EXPECT_EQ(dedupe_array(cased), 2);
    EXPECT_EQ(cased, (TextList{"A", "a"}));

    // Long items live outside the string object: moving them must not upset the look-up.
    const Text long_item(100, 'x');
    TextList moved{"s", "s", long_item, "t", long_item, "t", "u"};
    EXPECT_EQ(dedupe_array(moved), 4);
    EXPECT_EQ(moved, (TextList{"s", long_item, "t", "u"}));
}

TEST(DedupeArray, IntegerListAndWhichListIsProcessed) {
    IntList ints{3, 1, 3, -2, 1};
    // A null text list makes the integer list the one processed; with neither list the result is
    // 0.
    EXPECT_EQ(dedupe_array(nullptr, &ints), 3);
    EXPECT_EQ(ints, (IntList{3, 1, -2}));

    // With both lists given only the text list is processed.
    TextList texts{"a", "a"};
    IntList untouched{1, 1};
    EXPECT_EQ(dedupe_array(&texts, &untouched), 1);
    EXPECT_EQ(untouched, (IntList{1, 1}));

    EXPECT_EQ(dedupe_array(nullptr, nullptr), 0);
    TextList empty;
    EXPECT_EQ(dedupe_array(empty), 0);
}

TEST(FindInArray, GivesTheFirstIndexFromOne) {
    const TextList texts{"x", "y", "x"};
    // Indexes are 1-based and give the first match. A missing value, a different case or an empty
    // list give -1.
    EXPECT_EQ(find_in_text_array(texts, "x"), 1);
    EXPECT_EQ(find_in_text_array(texts, "y"), 2);
    EXPECT_EQ(find_in_text_array(texts, "X"), -1);
    EXPECT_EQ(find_in_text_array({}, "x"), -1);
    const IntList ints{5, 7, 5};
    EXPECT_EQ(find_in_int_array(ints, 5), 1);
    EXPECT_EQ(find_in_int_array(ints, 7), 2);
    EXPECT_EQ(find_in_int_array(ints, 6), -1);
    EXPECT_EQ(find_in_int_array({}, 5), -1);
}

}  // namespace
}  // namespace web
