// The red-word filter on its own: candidates in, red words out.
#include "checker/check/red_word_filter.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/gbk_text.h"

namespace {

using checker::filter_red_words;
using checker::PhraseFilter;
using checker::Text;
using checker::TextList;
using test_support::gbk;
using test_support::gbk_list;

struct FilterCase {
    const char* name;
    std::string threshold;                // content of the threshold box (UTF-8)
    std::vector<std::string> candidates;  // in page order
    std::string segment;
    std::vector<std::string> before;  // red words already in the list
    std::vector<std::string> after;   // the list when the filter is done
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class RedWordFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(RedWordFilter, AppendsTheExpectedWords) {
    const FilterCase& c = GetParam();
    const Text threshold = gbk(c.threshold);
    TextList red_words = gbk_list(c.before);
    filter_red_words(
        gbk_list(c.candidates), gbk(c.segment), [&] { return threshold; }, red_words);
    EXPECT_EQ(red_words, gbk_list(c.after));
}

const std::string kRoad = "城市交通规划图";  // 7 characters, 14 bytes
const std::string kArticle = "这是城市交通规划图，也是城市交通，规划图。abcdefgh 12345678";

INSTANTIATE_TEST_SUITE_P(
    Cases, RedWordFilter,
    ::testing::Values(
        // Length test: strictly above the threshold, counted in characters.
        FilterCase{"EqualToThresholdDropped", "6", {"城市交通规划", kRoad}, kArticle, {}, {kRoad}},
        FilterCase{"AsciiCountsOnePerByte", "8", {"abcdefgh"}, kArticle, {}, {}},
        FilterCase{"EmptyBoxIsZero", "", {"是"}, kArticle, {}, {"是"}},
        FilterCase{"LettersAreZero", "abc", {"是"}, kArticle, {}, {"是"}},
        FilterCase{"LoneSignIsZero", "-", {"是"}, kArticle, {}, {"是"}},
        FilterCase{"FullWidthDigit", "６", {"城市交通规划", kRoad}, kArticle, {}, {kRoad}},
        FilterCase{"DecimalIsCut",
                   "7.9",
                   {kRoad, "这是城市交通规划图"},
                   kArticle,
                   {},
                   {"这是城市交通规划图"}},
        // The length test looks at the phrase before the trailing mark goes.
        FilterCase{"TrailingCommaDropped", "6", {kRoad + "，"}, kArticle, {}, {kRoad}},
        FilterCase{"AsciiCommaMadeFullWidth",
                   "0",
                   {"城市交通,规划图"},
                   kArticle,
                   {},
                   {"城市交通，规划图"}},
        FilterCase{
            "FullWidthCommaNeededInSegment", "0", {"城市交通,规划图"}, "城市交通,规划图", {}, {}},
        FilterCase{"AsciiMarksEachReplaced", "0", {"a.b?c,d"}, "a。b？c，d", {}, {"a。b？c，d"}},
        FilterCase{"OnlyOneTrailingMarkDropped",
                   "6",
                   {kRoad + "，，"},
                   kRoad + "，，",
                   {},
                   {kRoad + "，"}},
        FilterCase{"TrailingStopDropped", "0", {"abc."}, "abc", {}, {"abc"}},
        FilterCase{"TrailingQuestionDropped", "0", {"abc？"}, "abc", {}, {"abc"}},
        FilterCase{"LoneMarkBecomesEmpty", "0", {"？"}, "？", {}, {}},
        // Empty phrases pass a negative threshold but never become red words.
        FilterCase{"EmptyPhraseNeverAppended", "-1", {"", ""}, kArticle, {}, {}},
        // Occurrence test: exact case, at a character boundary.
        FilterCase{"CaseMustMatch", "6", {"ABCDEFGH"}, kArticle, {}, {}},
        // "形" is D0 CE, which stands across the boundary of "中" (D6 D0) and "文" (CE C4).
        FilterCase{"NoMatchInsideACharacter", "0", {"形"}, "中文", {}, {}},
        FilterCase{"NotInSegment", "0", {"别处的话"}, kArticle, {}, {}},
        // Sort by byte length, ties in page order, repeats dropped.
        FilterCase{"ShortestFirstTiesInPageOrder",
                   "6",
                   {kRoad, "abcdefgh", "12345678"},
                   kArticle,
                   {},
                   {"abcdefgh", "12345678", kRoad}},
        FilterCase{
            "RepeatsDropped", "6", {kRoad, "abcdefgh", kRoad}, kArticle, {}, {"abcdefgh", kRoad}},
        // Repeats are judged before the marks change: both phrases give the same word.
        FilterCase{"DifferentPhrasesSameWord",
                   "6",
                   {kRoad + ",", kRoad + "，"},
                   kArticle,
                   {},
                   {kRoad, kRoad}},
        // The list is only appended to, and is not searched first.
        FilterCase{"ExistingWordsKept",
                   "6",
                   {kRoad},
                   kArticle,
                   {"早先的词", kRoad},
                   {"早先的词", kRoad, kRoad}},
        FilterCase{"NoCandidates", "6", {}, kArticle, {"早先的词"}, {"早先的词"}}),
    test_support::CaseName());

TEST(RedWordFilterThreshold, IsReadAnewForEveryCandidate) {
    // The box changes between candidates: the second phrase meets a threshold of 100.
    const std::vector<Text> box = {"0", "100", "0"};
    std::size_t reads = 0;
    TextList red_words;
    filter_red_words(
        gbk_list({"城市", "交通", "规划"}), gbk("城市交通规划"),
        [&] { return box[reads++ % box.size()]; }, red_words);
    EXPECT_EQ(reads, 3u);
    EXPECT_EQ(red_words, gbk_list({"城市", "规划"}));
}

// Repeats are dropped as candidates arrive, so the box read for each one must still decide
// which occurrence is kept and where it stands.
struct BoxReadsCase {
    const char* name;
    std::vector<std::string> boxes;  // read in turn; the last stays
    std::vector<std::string> candidates;
    std::vector<std::string> after;
};

void PrintTo(const BoxReadsCase& c, std::ostream* os) {
    *os << c.name;
}

class RedWordFilterBoxReads : public ::testing::TestWithParam<BoxReadsCase> {};

TEST_P(RedWordFilterBoxReads, EveryCandidateMeetsTheBoxOfItsTurn) {
    const BoxReadsCase& c = GetParam();
    std::size_t reads = 0;
    TextList red_words;
    filter_red_words(
        gbk_list(c.candidates), gbk("abc xyz"),
        [&] { return Text(c.boxes[std::min(reads++, c.boxes.size() - 1)]); }, red_words);
    EXPECT_EQ(reads, c.candidates.size());
    EXPECT_EQ(red_words, gbk_list(c.after));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedWordFilterBoxReads,
    ::testing::Values(
        // The first "abc" fails; the second is kept, after "xyz" in page order.
        BoxReadsCase{
            "RepeatKeptWhereItFirstPasses", {"100", "0"}, {"abc", "xyz", "abc"}, {"xyz", "abc"}},
        // A repeat still takes its turn at the box: "xyz" meets the third read.
        BoxReadsCase{
            "RepeatsReadTheBoxToo", {"0", "100", "0"}, {"abc", "abc", "xyz"}, {"abc", "xyz"}}),
    test_support::CaseName());

TEST(PhraseFilterCopies, ACopiedPhraseOutlivesItsBuffer) {
    // One scratch buffer holds phrase after phrase, as the relay's marker removal does.
    TextList red_words;
    const checker::ThresholdReader box = [] { return Text("0"); };
    PhraseFilter filter(box);
    Text scratch = "abcdefgh";
    filter.add_copy(scratch);
    scratch = "xyz";
    filter.add_copy(scratch);
    scratch = "abcdefgh";
    filter.add_copy(scratch);  // a repeat of the first copy
    filter.finish(gbk("abcdefgh xyz"), red_words);
    EXPECT_EQ(red_words, gbk_list({"xyz", "abcdefgh"}));
}

TEST(RedWordFilterThreshold, NoReaderCountsAsEmptyBox) {
    TextList red_words;
    filter_red_words(gbk_list({"城"}), gbk("城市"), {}, red_words);
    EXPECT_EQ(red_words, gbk_list({"城"}));
}

}  // namespace
