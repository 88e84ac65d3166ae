/*
 * Checks the text helpers for header lines and cookie lists through table-driven cases.
 * header_name and header_value split a line at its first colon, and cookie_name takes the trimmed
 * text before the first '='. has_cookie_name looks a name up in a TextList, dedupe_list_text keeps
 * the first copy of each piece, and merge_cookies combines a sent and a fresh cookie text. Each
 * row carries its own gtest name, so a failure names its row.
 */
#include "web/header_cookie.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

namespace web {
namespace {

struct HeaderCase {
    const char* name_of_case;
    const char* line;
    const char* name;
    const char* value;
};

class HeaderSplit : public testing::TestWithParam<HeaderCase> {};

// Both halves come from one line, split at the first colon only: "Date: Mon, 12:30:45" gives
// "Date" and "Mon, 12:30:45", with the later colons staying in the value.
TEST_P(HeaderSplit, NameAndValueAroundFirstColon) {
    const HeaderCase& c = GetParam();
    EXPECT_EQ(header_name(c.line), c.name);
    EXPECT_EQ(header_value(c.line), c.value);
}

// Spaces and the byte pair of the FullWidthSpacesTrimmed row are trimmed but tabs are not, so
// "X:\tvalue" keeps its tab. A line with no colon gives two empty halves, while a leading colon
// gives an empty name.
INSTANTIATE_TEST_SUITE_P(
    Lines, HeaderSplit,
    testing::Values(HeaderCase{"ColonsInTheValue", "Date: Mon, 12:30:45", "Date", "Mon, 12:30:45"},
                    HeaderCase{"BlanksTrimmed", "  Name  :  v  ", "Name", "v"},
                    HeaderCase{"NoColon", "no colon at all", "", ""},
                    HeaderCase{"StartsWithColon", ": starts with colon", "", "starts with colon"},
                    HeaderCase{"TabsNotTrimmed", "X:\tvalue", "X", "\tvalue"},
                    HeaderCase{"FullWidthSpacesTrimmed", "X:\xA1\xA1v w\xA1\xA1 ", "X", "v w"},
                    HeaderCase{"EmptyValue", "X:", "X", ""}, HeaderCase{"Empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name_of_case); });

struct CookieNameCase {
    const char* name_of_case;
    const char* entry;
    const char* name;
};

class CookieName : public testing::TestWithParam<CookieNameCase> {};

TEST_P(CookieName, TextBeforeFirstEqualsTrimmed) {
    EXPECT_EQ(cookie_name(GetParam().entry), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Entries, CookieName,
                         testing::Values(CookieNameCase{"BlanksTrimmed", " a =1", "a"},
                                         CookieNameCase{"NoEquals", "flag", "flag"},
                                         CookieNameCase{"BareWithBlanks", " bare ", "bare"},
                                         CookieNameCase{"EmptyName", "=x", ""},
                                         CookieNameCase{"FirstEquals", "k=v=w", "k"}),
                         [](const auto& info) { return std::string(info.param.name_of_case); });

// Each entry is reduced to its cookie_name before an exact, case-sensitive compare: " b =2"
// matches "b", "B" matches nothing, and a whole entry such as "a=1" is not a name. An empty list
// holds no name, not even the empty one.
TEST(HasCookieName, ComparesNamesExactly) {
    const TextList list = {"a=1", " b =2", "flag"};
    EXPECT_TRUE(has_cookie_name(list, "b"));
    EXPECT_TRUE(has_cookie_name(list, "flag"));
    EXPECT_FALSE(has_cookie_name(list, "B"));
    EXPECT_FALSE(has_cookie_name(list, "a=1"));
    EXPECT_FALSE(has_cookie_name({}, ""));
}

// The last argument picks the split: true cuts at the separator, false cuts into characters and
// joins the kept ones with the separator. In "a;;b;;a" the pieces are a, empty, b, empty, a; the
// second empty and the second a repeat, leaving "a;;b".
TEST(DedupeListText, KeepsFirstOfEachPieceInOrder) {
    EXPECT_EQ(dedupe_list_text("x; y; x", "; ", true), "x; y");
    EXPECT_EQ(dedupe_list_text("", "; ", true), "");
    EXPECT_EQ(dedupe_list_text("a;;b;;a", ";", true), "a;;b");  // the empty piece counts once
    // Split into characters: a double-byte character is one piece.
    EXPECT_EQ(dedupe_list_text("\xD6\xD0"
                               "a\xD6\xD0"
                               "a",
                               ",", false),
              "\xD6\xD0,a");
}

struct MergeCase {
    const char* name;
    const char* sent;
    const char* fresh;
    const char* merged;       // the result, also left in `sent`
    const char* fresh_after;  // `fresh` without its blanks
};

class MergeCookies : public testing::TestWithParam<MergeCase> {};

// merge_cookies writes its result back into sent and rewrites fresh too. In NewerWins the fresh
// b=3 comes first and the sent a=1 follows. The sent b=2 is dropped because b is already present,
// giving "b=3; a=1".
TEST_P(MergeCookies, NewerWinsDeletedDropRepeatsGo) {
    const MergeCase& c = GetParam();
    Text sent = c.sent;
    Text fresh = c.fresh;
    EXPECT_EQ(merge_cookies(sent, fresh), c.merged);
    EXPECT_EQ(sent, c.merged);
    EXPECT_EQ(fresh, c.fresh_after);
}

// A value of deleted removes its name from either side and is not kept, even after a second '=' as
// in c=x=deleted. Blanks around '=' go, and an empty piece stays as "; ; ". The result joins with
// "; ", while fresh is left joined with ";" and keeps its repeats.
INSTANTIATE_TEST_SUITE_P(
    Texts, MergeCookies,
    testing::Values(
        MergeCase{"NewerWins", "a=1; b=2", "b=3", "b=3; a=1", "b=3"},
        MergeCase{"DeletedDrops", "a=1; b=2", "b=deleted", "a=1", "b=deleted"},
        MergeCase{"RepeatKeepsTheFirst", "a=1;a=2", "", "a=1", ""},
        MergeCase{"FreshRepeatGoes", "", "x=1; x=1", "x=1", "x=1;x=1"},
        MergeCase{"Empty", "", "", "", ""},
        MergeCase{"BlanksAroundEqualsGo", "a = 1", "", "a=1", ""},
        MergeCase{"DeletedAfterASecondEquals", "", "c=x=deleted; d=1", "d=1", "c=x=deleted;d=1"},
        MergeCase{"SentDeletedDrops", "gone=deleted; k=v", "", "k=v", ""},
        MergeCase{"FreshFirst", "s=1", "n=2; m=3", "n=2; m=3; s=1", "n=2;m=3"},
        MergeCase{"FullWidthSpacesGo", "a=x\xA1\xA1y", "b=\xA1\xA1 2", "b=2; a=xy", "b=2"},
        MergeCase{"EmptyPieceStays", "a=1;;b=2", "", "a=1; ; b=2", ""}),
    test_support::CaseName());

}  // namespace
}  // namespace web
