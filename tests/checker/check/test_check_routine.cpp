// The check on its own, against recording controls instead of the window: no Qt, no
// threads. What only the window shows is tested in tests/checker/window/.
#include "checker/check/check_routine.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/gbk_text.h"

namespace {

using checker::CharFormat;
using checker::CheckControls;
using checker::CheckTimings;
using checker::SearchSource;
using checker::SegmentResult;
using checker::SourceReport;
using checker::SourceTable;
using checker::Text;
using checker::TextList;
using checker::ThresholdReader;
using test_support::gbk;

// Controls that hold the inputs as plain values and record every write.
class FakeControls final : public CheckControls {
  public:
    // Inputs the check reads. In ticks, a box name that is missing reads as unticked.
    Text article;
    std::int32_t segment_length = 36;
    Text threshold = "6";
    std::map<std::string, bool> ticks;
    // Once a call of this name comes, the window counts as gone.
    std::string gone_at;

    // calls lists, in order, each call that record() let through; segments and results hold the
    // rows in the order the check wrote them.
    std::vector<std::string> calls;
    TextList segments;
    std::vector<SegmentResult> results;
    Text char_count;
    std::optional<Text> figure;
    TextList marked;
    // threshold_reads counts every read_threshold() call, which record() does not see;
    // calls_after_gone counts calls refused after the window went.
    int threshold_reads = 0;
    int calls_after_gone = 0;
    bool ended = false;

    bool begin_check() override { return record("begin"); }
    std::optional<Text> read_article() override {
        return record("read") ? std::optional<Text>(article) : std::nullopt;
    }
    // Neither the segment length nor the threshold goes through record(), so gone_at cannot name
    // them and they still answer after the window is gone.
    std::int32_t read_segment_length() override { return segment_length; }
    Text read_threshold() override {
        ++threshold_reads;
        return threshold;
    }
    // nullopt once the window is gone; otherwise true only for a box that is present in ticks and
    // set.
    std::optional<bool> is_ticked(const std::string& check_box) override {
        if (!record("tick")) {
            return std::nullopt;
        }
        const auto it = ticks.find(check_box);
        return it != ticks.end() && it->second;
    }
    bool add_segment_row(int row, const Text& segment) override {
        // Rows are numbered from 1 and must come one after another. The segment is kept even when
        // record() then refuses the call.
        EXPECT_EQ(row, static_cast<int>(segments.size()) + 1);
        segments.push_back(segment);
        return record("add");
    }
    // As with add_segment_row, the result is kept even when the call is refused.
    bool fill_segment_row(int row, const SegmentResult& result) override {
        EXPECT_EQ(row, static_cast<int>(results.size()) + 1);
        results.push_back(result);
        return record("fill");
    }
    bool write_char_count(const Text& count) override {
        char_count = count;
        return record("count");
    }
    bool write_originality(const Text& text) override {
        figure = text;
        return record("figure");
    }
    std::optional<std::size_t> mark_red_words(const TextList& words, std::size_t from,
                                              const CharFormat& format) override {
        // Every mark must be asked for in red.
        EXPECT_EQ(format.colour, checker::kRed);
        if (!record("mark")) {
            return std::nullopt;
        }
        // One word a turn, as a window with a short turn would.
        marked.push_back(words[from]);
        return from + 1;
    }
    void end_check(const CheckTimings&) override {
        // `ended` is set even when record() refuses. The gone tests expect it unset, so once a
        // call has been refused the check must not call end_check at all.
        record("end");
        ended = true;
    }

  private:
    // The first call named gone_at is refused and marks the window gone without being recorded;
    // every call after it is refused and counted. Every recorded name is non-empty, so with
    // gone_at left unset nothing is refused.
    bool record(const std::string& call) {
        if (gone_) {
            ++calls_after_gone;
            return false;
        }
        if (call == gone_at) {
            gone_ = true;
            return false;
        }
        calls.push_back(call);
        return true;
    }

    bool gone_ = false;
};

// A source that appends, for every segment, the words the table gives it; `answered`
// false reports a failed request.
SearchSource words_source(std::string box, std::map<Text, TextList> words, bool answered = true,
                          bool result_page = true) {
    // The address is built from the box name, so a test can tell which source's result page a row
    // shows.
    const Text address = "http://127.0.0.1/" + box;
    return {std::move(box),
            [words, answered, address](const Text& segment, const ThresholdReader&,
                                       TextList& red_words) {
                // A segment missing from the map adds no word but still reports `answered`.
                if (const auto it = words.find(segment); it != words.end()) {
                    red_words.insert(red_words.end(), it->second.begin(), it->second.end());
                }
                return SourceReport{answered, address};
            },
            result_page};
}

std::optional<int> count_of(const SegmentResult& result) {
    return result.red_count;
}

// Cutting and the figure.

// 80 characters: a Chinese character every third place, ASCII letters between.
std::vector<std::string> mixed_characters() {
    const std::vector<std::string> chinese{"城", "市", "交", "通", "规", "划", "图", "书", "馆"};
    std::vector<std::string> characters;
    // Index 0 gives 城, 1 gives 'b', 2 gives 'c' and 3 gives 通, chinese[3 % 9]: a multi-byte
    // character at every multiple of 3 and a letter chosen by i mod 26 elsewhere.
    for (int i = 0; i < 80; ++i) {
        characters.push_back(i % 3 == 0 ? chinese[i % chinese.size()]
                                        : std::string(1, static_cast<char>('a' + i % 26)));
    }
    return characters;
}

// Characters [from, from + count) of mixed_characters(), as one UTF-8 text.
std::string mixed(std::size_t from, std::size_t count) {
    const std::vector<std::string> characters = mixed_characters();
    std::string text;
    // The loop stops at the 80th character, so mixed(72, 8) is the last eight and a longer count
    // is cut.
    for (std::size_t i = from; i < std::min(from + count, characters.size()); ++i) {
        text += characters[i];
    }
    return text;
}

struct CutCase {
    const char* name;
    std::string article;  // UTF-8
    std::int32_t length;
    std::vector<std::string> segments;
    std::string count;
};

class CheckCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(CheckCut, RowsCountAndFigure) {
    const CutCase& c = GetParam();
    FakeControls controls;
    controls.article = gbk(c.article);
    controls.segment_length = c.length;
    // An empty source table means no source is asked.
    checker::run_check(controls, {});

    EXPECT_EQ(controls.segments, test_support::gbk_list(c.segments));
    EXPECT_EQ(controls.char_count, c.count);
    // No source ticked: every segment counts as clean; no segment, no figure.
    EXPECT_EQ(controls.figure, c.segments.empty() ? "" : "100%");
    EXPECT_TRUE(controls.ended);
}

// Lengths count characters, not bytes: a two-byte Chinese character and the CR LF pair each count
// as one. So "a\r\n中文" cut by 2 gives "a\r\n" and "中文", with a count of 4. A length of 0 cuts by
// 36, and -2 cuts by 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckCut,
    ::testing::Values(
        CutCase{"ByThree", "abcdefgh", 3, {"abc", "def", "gh"}, "8"},
        CutCase{"ZeroCutsBy36", std::string(40, 'x'), 0, {std::string(36, 'x'), "xxxx"}, "40"},
        CutCase{"NegativeCutsByItsMagnitude", "abcde", -2, {"ab", "cd", "e"}, "5"},
        CutCase{"LineBreakIsOneCharacter", "a\r\n中文", 2, {"a\r\n", "中文"}, "4"},
        CutCase{"LineBreakAloneByOne", "a\r\n中", 1, {"a", "\r\n", "中"}, "3"},
        CutCase{"LengthBeyondTheArticle", "ab\r\n中文", 36, {"ab\r\n中文"}, "5"},
        CutCase{"MixedBy36", mixed(0, 80), 36, {mixed(0, 36), mixed(36, 36), mixed(72, 8)}, "80"},
        CutCase{"Empty", "", 36, {}, "0"}),
    test_support::CaseName());

struct FigureCase {
    int clean;
    int checked;
    std::string figure;
};

class OriginalityFigure : public ::testing::TestWithParam<FigureCase> {};

TEST_P(OriginalityFigure, RoundsHalfUpToTwoDecimals) {
    EXPECT_EQ(checker::originality_figure(GetParam().clean, GetParam().checked), GetParam().figure);
}

// Trailing zeros are dropped: 1 of 8 gives 12.5% and 3 of 3 gives 100%. No segment checked gives
// the empty text. 23 of 160 is 14.375, which must come out as 14.38.
INSTANTIATE_TEST_SUITE_P(Cases, OriginalityFigure,
                         ::testing::Values(FigureCase{1, 3, "33.33%"}, FigureCase{2, 3, "66.67%"},
                                           FigureCase{3, 3, "100%"}, FigureCase{0, 3, "0%"},
                                           FigureCase{1, 8, "12.5%"}, FigureCase{1, 32, "3.13%"},
                                           // Halves that the division leaves a hair below .5
                                           FigureCase{23, 160, "14.38%"},
                                           FigureCase{41, 160, "25.63%"}, FigureCase{0, 0, ""}),
                         [](const auto& info) {
                             // Names such as "1Of3" are built from the two counts.
                             return std::to_string(info.param.clean) + "Of" +
                                    std::to_string(info.param.checked);
                         });

// The sources.

TEST(CheckSources, AskedInTableOrderOnlyWhenTickedWithTheThresholdOfTheControls) {
    FakeControls controls;
    controls.article = "abcd";
    controls.segment_length = 2;
    controls.threshold = "3";
    // Only ticked boxes are asked, in table order, and each segment goes to every ticked source
    // before the next segment: "ab" to first and third, then "cd" to first and third.
    controls.ticks = {{"first", true}, {"second", false}, {"third", true}};
    std::vector<std::string> asked;
    const auto source = [&asked](std::string box) {
        return SearchSource{box, [&asked, box](const Text& segment,
                                               const ThresholdReader& read_threshold, TextList&) {
                                // The threshold is read inside the source, so each request reads
                                // the controls once: 2 segments times 2 ticked sources gives the 4
                                // reads checked below.
                                asked.push_back(box + ":" + segment + ":" + read_threshold());
                                return SourceReport{true, {}};
                            }};
    };
    checker::run_check(controls, {source("first"), source("second"), source("third")});

    EXPECT_EQ(asked,
              (std::vector<std::string>{"first:ab:3", "third:ab:3", "first:cd:3", "third:cd:3"}));
    EXPECT_EQ(controls.threshold_reads, 4);
}

TEST(CheckSources, WordsOfAllSourcesOnceEachWithTheFirstResultPageThatFoundOne) {
    FakeControls controls;
    controls.article = "abcdefgh";
    controls.segment_length = 8;
    controls.ticks = {{"baidu", true}, {"so360", true}, {"relay", true}};
    // The relay comes first and finds cdef, so cdef leads the words. so360's repeat of cdef is
    // dropped, which gives 3 words. Baidu finds nothing, so its page is passed over for the
    // address.
    checker::run_check(controls, {words_source("relay", {{"abcdefgh", {"cdef"}}}, true, false),
                                  words_source("baidu", {}),
                                  words_source("so360", {{"abcdefgh", {"abcd", "cdef", "efgh"}}})});

    ASSERT_EQ(controls.results.size(), 1u);
    EXPECT_EQ(count_of(controls.results[0]), 3);
    EXPECT_EQ(controls.results[0].red_words, "cdef|abcd|efgh");
    // The relay found a word first, but its address is no page to open.
    EXPECT_EQ(controls.results[0].address, "http://127.0.0.1/so360");
    // The one segment checked has red words, so 0 of 1 is clean.
    EXPECT_EQ(controls.figure, "0%");
}

// One segment asked of Baidu, 360 and the relay, in that order.
struct RowCase {
    const char* name;
    TextList baidu;
    TextList so360;
    TextList relay;
    std::optional<int> count;
    Text words;
    Text address;
};

class CheckRowContents : public ::testing::TestWithParam<RowCase> {};

TEST_P(CheckRowContents, WordsOnceWithTheFirstResultPageThatFoundOne) {
    const RowCase& c = GetParam();
    FakeControls controls;
    controls.article = "abcdefgh";
    controls.segment_length = 8;
    controls.ticks = {{"baidu", true}, {"so360", true}, {"relay", true}};
    checker::run_check(controls, {words_source("baidu", {{"abcdefgh", c.baidu}}),
                                  words_source("so360", {{"abcdefgh", c.so360}}),
                                  words_source("relay", {{"abcdefgh", c.relay}}, true, false)});

    ASSERT_EQ(controls.results.size(), 1u);
    EXPECT_EQ(controls.results[0].red_count, c.count);
    EXPECT_EQ(controls.results[0].red_words, c.words);
    EXPECT_EQ(controls.results[0].address, c.address);
}

// In the first case bcdefgh comes from both Baidu and 360 but stands once, in Baidu's place. The
// relay, built with result_page false, lends its words but never its address, so a row found only
// by the relay has an empty address.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckRowContents,
    ::testing::Values(RowCase{"RepeatStandsOnceInTheFirstSourcesPlace",
                              {"abcdefg", "bcdefgh"},
                              {"bcdefgh", "cdefgh"},
                              {},
                              3,
                              "abcdefg|bcdefgh|cdefgh",
                              "http://127.0.0.1/baidu"},
                      RowCase{"AddressOfTheFirstSourceThatFoundAWord",
                              {},
                              {"cdefgh"},
                              {"bcdefgh"},
                              2,
                              "cdefgh|bcdefgh",
                              "http://127.0.0.1/so360"},
                      RowCase{"RelaysAddressIsNoPage", {}, {}, {"bcdefgh"}, 1, "bcdefgh", ""},
                      RowCase{"NoRedWord", {}, {}, {}, 0, "", ""}),
    test_support::CaseName());

TEST(CheckSources, EmptyWordsKeepTheirSeparators) {
    FakeControls controls;
    controls.article = "ab";
    controls.ticks = {{"baidu", true}};
    checker::run_check(controls, {words_source("baidu", {{"ab", {"", "ab"}}})});

    ASSERT_EQ(controls.results.size(), 1u);
    // An empty word still takes its place in the "|"-joined list, so the words "" and "ab" give
    // "|ab".
    EXPECT_EQ(controls.results[0].red_words, "|ab");
}

// A segment that no ticked source answered for stays unchecked and out of the figure.
struct AnswerCase {
    const char* name;
    bool ticked;
    std::string baidu;  // per segment a, b, c: y answered, n failed, e failed with a page
    std::string so360;
    std::vector<std::optional<int>> counts;
    std::string figure;
};

class CheckAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CheckAnswers, UnansweredSegmentsAreUnchecked) {
    const AnswerCase& c = GetParam();
    const auto source = [](std::string box, std::string answers) {
        return SearchSource{std::move(box), [answers](const Text& segment, const ThresholdReader&,
                                                      TextList& red_words) {
                                // The segments are "a", "b" and "c", so segment[0] - 'a' picks
                                // that segment's letter from the answers.
                                const char answer = answers.at(segment[0] - 'a');
                                const bool answered = answer == 'y';
                                // An error page is read like any other: its highlight counts.
                                if (answer != 'n' && segment == "b") {
                                    red_words.push_back(segment);
                                }
                                return SourceReport{answered, "http://127.0.0.1/"};
                            }};
    };
    FakeControls controls;
    controls.article = "abc";
    controls.segment_length = 1;
    controls.ticks = {{"baidu", c.ticked}, {"so360", c.ticked}};
    checker::run_check(controls, {source("baidu", c.baidu), source("so360", c.so360)});

    std::vector<std::optional<int>> counts;
    for (const SegmentResult& result : controls.results) {
        counts.push_back(result.red_count);
        if (!result.red_count) {
            EXPECT_EQ(result.red_words, "");
            EXPECT_EQ(result.address, "");
        }
    }
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(controls.figure, c.figure);
}

// In OneSourceAnswered, 360 answers all three segments and only b has a red word, so 2 clean of 3
// gives 66.67%. In SegmentNobodyAnsweredNotCounted, b is left out, and 2 of 2 gives 100%. In
// FailedAnswerWithARedWordChecked, Baidu's failed answer on b still counts b as checked with 1
// word, so 0 of 1 gives 0%.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckAnswers,
    ::testing::Values(
        AnswerCase{"EveryRequestFailed", true, "nnn", "nnn", {{}, {}, {}}, ""},
        AnswerCase{"OneSourceAnswered", true, "nnn", "yyy", {0, 1, 0}, "66.67%"},
        AnswerCase{"SegmentNobodyAnsweredNotCounted", true, "ynn", "nny", {0, {}, 0}, "100%"},
        AnswerCase{"FailedAnswerWithARedWordChecked", true, "nen", "nnn", {{}, 1, {}}, "0%"},
        AnswerCase{"NoSourceTicked", false, "nnn", "nnn", {0, 0, 0}, "100%"}),
    test_support::CaseName());

// Marking and the end of the check.

TEST(CheckMarking, EveryRedWordShortestFirstAfterTheFigures) {
    FakeControls controls;
    // Cut by 4, the article gives "aaaa", " bbb" and " cc", which are the keys the source answers
    // for.
    controls.article = "aaaa bbb cc";
    controls.segment_length = 4;
    controls.ticks = {{"baidu", true}};
    checker::run_check(
        controls,
        {words_source("baidu", {{"aaaa", {"aaaa", "aa"}}, {" bbb", {"bbb"}}, {" cc", {"cc"}}})});

    // By byte length; words of one length in the order they were found.
    EXPECT_EQ(controls.marked, (TextList{"aa", "cc", "bbb", "aaaa"}));
    const std::vector<std::string>& calls = controls.calls;
    // Comparing positions in calls shows that the figure was written before any word was marked.
    const auto figure = std::find(calls.begin(), calls.end(), "figure");
    const auto first_mark = std::find(calls.begin(), calls.end(), "mark");
    EXPECT_LT(figure, first_mark);
    EXPECT_EQ(calls.back(), "end");
}

// Once the window is gone, the check ends at its next call and touches nothing more.
class CheckWindowGone : public ::testing::TestWithParam<std::string> {};

TEST_P(CheckWindowGone, EndsAtTheRefusedCall) {
    FakeControls controls;
    controls.article = "abcd";
    controls.segment_length = 2;
    controls.ticks = {{"baidu", true}};
    // Each instance refuses a different call; from there the check must make no further call and
    // must not end.
    controls.gone_at = GetParam();
    checker::run_check(controls, {words_source("baidu", {{"ab", {"ab"}}})});

    EXPECT_FALSE(controls.ended);
    EXPECT_EQ(controls.calls_after_gone, 0);
}

// Each name once. With "abcd" cut by 2, baidu ticked and "ab" finding a red word, the check
// reaches every one of these calls, marking included.
INSTANTIATE_TEST_SUITE_P(Calls, CheckWindowGone,
                         ::testing::Values("begin", "read", "add", "tick", "fill", "count",
                                           "figure", "mark"),
                         [](const auto& info) { return info.param; });

}  // namespace
